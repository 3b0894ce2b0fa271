// The Language menu, which writes the texts of an interface language into the program's windows,
// and Help > About.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include "app/main/LanguageTable.h"
#include "app/main/MainWindow.h"
#include "app/tools/AboutForm.h"
#include "app/tools/PlannerWindow.h"
#include "app/tools/TempForm.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/Prompts.h"
#include "platform/widgets/StringGrid.h"
#include "platform/widgets/TrackBar.h"

namespace {

// Keeps a control's hint without ever showing it.
class HintHidden : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        return event->type() == QEvent::ToolTip;
    }
};

QWidget* LanguageWindow(TForm1& form, const QString& name) {
    if (form.objectName() == name) {
        return &form;
    }
    for (QWidget* window : {static_cast<QWidget*>(TempForm), static_cast<QWidget*>(FormPlaner),
                            static_cast<QWidget*>(FormAbout)}) {
        if (window != nullptr && window->objectName() == name) {
            return window;
        }
    }
    return nullptr;
}

void WriteCaption(TForm1& form, QWidget& window, const QString& control, const QString& text) {
    if (window.objectName() == control) {
        window.setWindowTitle(text);
    } else if (auto* action = window.findChild<QAction*>(control)) {
        // A menu and its item in the menu bar share the name; the item carries the caption.
        action->setText(text);
    } else if (auto* group = window.findChild<celvix::GroupBarGroup*>(control)) {
        group->SetCaption(text);
    } else if (auto* button = window.findChild<QAbstractButton*>(control)) {
        // An overlay that is on keeps showing its on mark: a language never switches one off.
        auto* overlay = qobject_cast<QPushButton*>(button);
        if (overlay == nullptr || !form.OverlayOn(overlay)) {
            button->setText(text);
        }
    } else if (auto* label = window.findChild<QLabel*>(control)) {
        label->setText(text);
    }
}

void WriteEntry(TForm1& form, QWidget& window, const celvix::LanguageEntry& entry, const QString& text) {
    switch (entry.property) {
        case celvix::TextProperty::Caption:
            WriteCaption(form, window, entry.control, text);
            break;
        case celvix::TextProperty::Text:
            // The list's prompt: the chosen item stays chosen.
            if (auto* list = window.findChild<QComboBox*>(entry.control)) {
                list->setPlaceholderText(text);
            }
            break;
        case celvix::TextProperty::Hint:
            if (auto* control = window.findChild<QWidget*>(entry.control)) {
                control->setToolTip(text);
            }
            break;
        case celvix::TextProperty::Heading:
            if (auto* grid = window.findChild<celvix::StringGrid*>(entry.control)) {
                grid->SetCell(entry.column, 0, text);
            }
            break;
    }
}

}  // namespace

void TForm1::ConnectLanguageHandlers() {
    using celvix::handlers::Connect;
    Connect(English1, &QAction::triggered, this, &TForm1::English1Click);
    Connect(Chinese1, &QAction::triggered, this, &TForm1::Chinese1Click);
    Connect(Germany1, &QAction::triggered, this, &TForm1::Germany1Click);
    Connect(About1, &QAction::triggered, this, &TForm1::About1Click);
    // The capture exposure bar has a hint, but hints are off for it.
    CaptureExpBar->installEventFilter(new HintHidden(CaptureExpBar));
}

void TForm1::English1Click() {
    ApplyLanguage("English");
}

void TForm1::Chinese1Click() {
    ApplyLanguage("Chinese");
}

void TForm1::Germany1Click() {
    ApplyLanguage("Germany");
}

void TForm1::ApplyLanguage(const QString& name) {
    const std::optional<celvix::Language> language = celvix::LanguageByName(name);
    if (!language) {
        return;
    }
    const celvix::LanguageTable& table = celvix::ProgramLanguageTable();
    if (!table.error.isEmpty()) {
        celvix::Prompts().ShowMessage(table.error, "Celvix");
        return;
    }
    for (const celvix::LanguageEntry& entry : table.entries) {
        if (QWidget* window = LanguageWindow(*this, entry.window)) {
            WriteEntry(*this, *window, entry, entry.TextIn(*language));
        }
    }
}

void TForm1::About1Click() {
    if (FormAbout != nullptr) {
        FormAbout->show();
        FormAbout->raise();
        FormAbout->activateWindow();
    }
}
