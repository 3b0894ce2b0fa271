/*
 * A tool button that shows a bitmap glyph from the resources beside its caption and behaves like a
 * grouped button: a non-zero group index makes it checkable, and a click leaves a checked button
 * checked unless allowAllUp_ is set. The first button constructed installs, once for the process,
 * an accessibility factory; for buttons of this class it gives assistive tools a role, name, state
 * and actions that follow the button's own state.
 */
#include "platform/widgets/GlyphButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFile>
#include <QIcon>
#include <QMetaObject>
#include <QPixmap>
#include <QPointer>

namespace celvix {

namespace {

// What assistive tools see of a glyph button. Their press and toggle actions both click it, later
// from the message loop: the stock toggle of a checkable button only flips its state, so the
// button's handler would never run, and a handler that runs a long loop must not hold up the tool.
class GlyphButtonAccessible final : public QAccessibleWidget {
  public:
    explicit GlyphButtonAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    QAccessible::Role role() const override {
        // A checkable button is announced as a check box so tools report its checked state.
        return Button()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QString text(QAccessible::Text kind) const override {
        // Without an accessible name the caption serves as the name.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return Button()->text();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = Button()->isCheckable();
        state.checked = Button()->isCheckable() && Button()->isChecked();
        state.pressed = Button()->isDown();
        return state;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) {
            names << (Button()->isCheckable() ? toggleAction() : pressAction());
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name != pressAction() && name != toggleAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // Checked here and again in the queued call, since the button may be disabled or destroyed
        // before the call runs; the QPointer is null once it is gone.
        if (!widget()->isEnabled()) {
            return;
        }
        QPointer<QAbstractButton> button = Button();
        QMetaObject::invokeMethod(
            button,
            [button] {
                if (button && button->isEnabled()) {
                    button->click();
                }
            },
            Qt::QueuedConnection);
    }

  private:
    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* GlyphButtonAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(GlyphButton::staticMetaObject.className()) && object != nullptr &&
        object->isWidgetType()) {
        return new GlyphButtonAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

}  // namespace

GlyphButton::GlyphButton(const QString& caption, QWidget* parent) : QToolButton(parent) {
    // A function-local static runs its initializer once, so the factory is installed by the first
    // button only; the comma expression makes the value true.
    static const bool accessibleInstalled = (QAccessible::installFactory(GlyphButtonAccessibleFactory), true);
    (void)accessibleInstalled;
    setText(caption);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

QString GlyphButton::GlyphPath(const QString& name) {
    // A name such as "Play" gives ":/glyphs/Play.bmp".
    return ":/glyphs/" + name + ".bmp";
}

bool GlyphButton::LoadGlyph(const QString& name) {
    QPixmap pixmap(GlyphPath(name));
    // A glyph that fails to load leaves the current icon and glyphName_ unchanged.
    if (pixmap.isNull()) {
        return false;
    }
    setIcon(QIcon(pixmap));
    glyphName_ = name;
    return true;
}

void GlyphButton::SetGroupIndex(int groupIndex) {
    groupIndex_ = groupIndex;
    setCheckable(groupIndex_ != 0);
}

void GlyphButton::SetDown(bool down) {
    // On a checkable button "down" is its checked state; otherwise only the pressed look is set.
    if (isCheckable()) {
        setChecked(down);
    } else {
        setDown(down);
    }
}

void GlyphButton::nextCheckState() {
    // Clicking a checked button does nothing unless all buttons may be up, so one stays checked.
    if (isChecked() && !allowAllUp_) {
        return;
    }
    QToolButton::nextCheckState();
}

}  // namespace celvix
