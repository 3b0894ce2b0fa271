#pragma once

#include <QScrollArea>
#include <QString>
#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace celvix {

// One collapsible group of a group bar: a header that opens and closes it, and the content
// that holds its controls. `opened` fires only when a closed group opens, by a click on the
// header or from code; opening an open group or closing one fires nothing of it. Code can
// open a disabled group; the user cannot.
class GroupBarGroup : public QWidget {
    Q_OBJECT

  public:
    explicit GroupBarGroup(const QString& caption, QWidget* parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString& caption);

    bool Opened() const { return opened_; }
    void SetOpened(bool opened);

    // Holds the group's controls; they are placed by their geometry, inside this height.
    QWidget* Content() const { return content_; }
    void SetContentHeight(int height);

    QToolButton* Header() const { return header_; }

  signals:
    void opened();
    void closed();

  private:
    QToolButton* header_;
    QWidget* content_;
    bool opened_ = false;
};

// A column of collapsible groups; none, one or several may be open.
class GroupBar : public QScrollArea {
    Q_OBJECT

  public:
    explicit GroupBar(QWidget* parent = nullptr);

    // The group is named `name` (its objectName) and added below the others.
    GroupBarGroup* AddGroup(const QString& name, const QString& caption, int contentHeight);

  private:
    QWidget* column_;
    QVBoxLayout* layout_;
};

}  // namespace celvix
