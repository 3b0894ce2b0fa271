/*
 * Builds a scrollable column of collapsible groups. Each GroupBarGroup is a header button above a
 * content widget that starts hidden. A click on the header flips SetOpened, which shows or hides
 * the content, turns the arrow and emits opened or closed. GroupBar keeps the groups in a vertical
 * layout that ends in a stretch, inside a scroll area that scrolls only vertically.
 */
#include "platform/widgets/GroupBar.h"

#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace celvix {

namespace {

// The bar scrolls its groups up and down. A thin scroll bar leaves the groups' controls the
// width they need beside it.
constexpr int kScrollBarWidth = 10;

// Keeps the default height hint and replaces only the width, so the vertical bar is
// kScrollBarWidth pixels wide.
class ThinScrollBar : public QScrollBar {
  public:
    using QScrollBar::QScrollBar;
    QSize sizeHint() const override { return QSize(kScrollBarWidth, QScrollBar::sizeHint().height()); }
};

}  // namespace

GroupBarGroup::GroupBarGroup(const QString& caption, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new QToolButton(this);
    header_->setObjectName("Header");
    header_->setText(caption);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setArrowType(Qt::RightArrow);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header_->setAutoRaise(false);
    content_ = new QWidget(this);
    content_->setObjectName("Content");
    // Starts hidden, matching opened_ being false and the right arrow set above.
    content_->setVisible(false);
    layout->addWidget(header_);
    layout->addWidget(content_);
    // A disabled header emits no clicked, so only code can open a disabled group.
    connect(header_, &QToolButton::clicked, this, [this] { SetOpened(!opened_); });
}

QString GroupBarGroup::Caption() const {
    return header_->text();
}

void GroupBarGroup::SetCaption(const QString& caption) {
    header_->setText(caption);
}

void GroupBarGroup::SetOpened(bool opened) {
    // Nothing changes and no signal fires when the state is already the one asked for.
    if (opened == opened_) {
        return;
    }
    opened_ = opened;
    content_->setVisible(opened_);
    header_->setArrowType(opened_ ? Qt::DownArrow : Qt::RightArrow);
    if (opened_) {
        emit this->opened();
    } else {
        emit closed();
    }
}

void GroupBarGroup::SetContentHeight(int height) {
    content_->setFixedHeight(height);
}

GroupBar::GroupBar(QWidget* parent) : QScrollArea(parent) {
    column_ = new QWidget(this);
    layout_ = new QVBoxLayout(column_);
    layout_->setContentsMargins(1, 1, 1, 1);
    layout_->setSpacing(2);
    // The closing stretch keeps the groups packed at the top when they are shorter than the view;
    // AddGroup inserts each group before it.
    layout_->addStretch(1);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, this));
    verticalScrollBar()->setAccessibleName("Scroll groups");
    horizontalScrollBar()->setAccessibleName("Scroll groups across");
    setWidget(column_);
    // The column follows the view's width, and with the horizontal bar off the groups never scroll
    // sideways.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

GroupBarGroup* GroupBar::AddGroup(const QString& name, const QString& caption, int contentHeight) {
    auto* group = new GroupBarGroup(caption, column_);
    group->setObjectName(name);
    // An open group then takes its header height plus this fixed content height.
    group->SetContentHeight(contentHeight);
    // Before the closing stretch.
    layout_->insertWidget(layout_->count() - 1, group);
    return group;
}

}  // namespace celvix
