#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// The About window: the program's name and release and two links to the project's pages. Created
// at start-up, shown modeless by Help > About and hidden again by OK or its close box.
class TFormAbout : public QDialog {
    Q_OBJECT

  public:
    explicit TFormAbout(QWidget* parent = nullptr);
    ~TFormAbout() override;

    // Open the link's address with the desktop's handler for web addresses.
    void Label4Click();
    void Label5Click();
    // A link turns red while the mouse moves over it, and blue again when it leaves.
    void Label4MouseMove();
    void Label5MouseMove();
    void Label4MouseLeave();
    void Label5MouseLeave();
    void Button1Click();

    QLabel* Label1;  // the program's name
    QLabel* Label2;  // its release
    QLabel* Label4;  // the project's website
    QLabel* Label5;  // the project's discussion forum
    QPushButton* Button1;

    // The addresses the two links open.
    static const QString kWebsiteUrl;
    static const QString kForumUrl;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static void OpenLink(const QString& url);
};

// The About window, alive from start-up to the end of the program.
extern TFormAbout* FormAbout;
