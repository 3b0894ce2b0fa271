/*
 * Builds the fixed-size About dialog in code: a bold name label, a release label, two underlined
 * link labels and an OK button. The dialog filters the two link labels' events itself. A mouse
 * move over a link's painted text turns it red, and moving off the text or leaving the label turns
 * it blue again. A left-button release over the text opens the link's address through the prompts
 * service, which shows a message when no browser answers. The destructor clears the global pointer
 * when it still names this dialog, so it does not keep pointing at a destroyed window.
 */
#include "app/tools/AboutForm.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "platform/widgets/Handlers.h"
#include "platform/widgets/Prompts.h"

// Reset to null by the destructor when it still points at the dialog being destroyed.
TFormAbout* FormAbout = nullptr;

const QString TFormAbout::kWebsiteUrl = "https://www.celvix.org/";
const QString TFormAbout::kForumUrl = "https://forum.celvix.org/";

namespace {

const QColor kLinkColour(0, 0, 255);
const QColor kLinkHoverColour(255, 0, 0);

// Changes only the WindowText role in a copy of the label's palette, so the other roles keep their
// values; the hover colour and the plain link colour are both set through here.
void SetFontColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel* LinkLabel(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setUnderline(true);
    font.setPixelSize(11);
    label->setFont(font);
    SetFontColour(label, kLinkColour);
    // Wide enough for the link's text in every language, so a language switch moves nothing.
    label->setGeometry(left, top, 389 - left, 16);
    // Mouse tracking makes MouseMove events arrive with no button held; without it the hover
    // colour would change only while dragging.
    label->setMouseTracking(true);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

// Only the text itself is the link, not the empty rest of the label.
bool OverText(const QLabel* label, const QPointF& at) {
    // Measures the caption's width in the label's font from x = 0, which matches a label's default
    // left alignment. For example, if a caption measures 170 px on Label4's 303-px label (389 -
    // 86), x from 170 to 302 is not part of the link.
    return at.x() >= 0 && at.x() < label->fontMetrics().horizontalAdvance(label->text()) && at.y() >= 0 &&
           at.y() < label->height();
}

}  // namespace

// CustomizeWindowHint with only the title and close hints leaves out the minimize and maximize
// buttons.
TFormAbout::TFormAbout(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("FormAbout");
    setWindowTitle("About");
    setFont(QFont("Tahoma"));
    setFixedSize(389, 145);

    Label1 = new QLabel("Celvix", this);
    Label1->setObjectName("Label1");
    QFont nameFont = Label1->font();
    nameFont.setBold(true);
    nameFont.setPixelSize(18);
    Label1->setFont(nameFont);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(0, 12, 389, 24);
    // CELVIX_RELEASE must be defined when this file is compiled.
    Label2 = new QLabel(QString("V%1").arg(CELVIX_RELEASE), this);
    Label2->setObjectName("Label2");
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setGeometry(0, 38, 389, 18);

    Label4 = LinkLabel(this, "Label4", "Celvix website: www.celvix.org", 86, 65);
    Label5 = LinkLabel(this, "Label5", "Celvix forum: forum.celvix.org", 69, 84);
    // eventFilter below tells the two labels apart by pointer.
    Label4->installEventFilter(this);
    Label5->installEventFilter(this);

    Button1 = new QPushButton("OK", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(143, 113, 97, 25);
    celvix::handlers::Connect(Button1, &QPushButton::clicked, this, &TFormAbout::Button1Click);
}

TFormAbout::~TFormAbout() {
    if (FormAbout == this) {
        FormAbout = nullptr;
    }
}

bool TFormAbout::eventFilter(QObject* watched, QEvent* event) {
    // Only Label4 and Label5 are handled here; any other watched object goes straight to the base
    // filter.
    const bool website = watched == Label4;
    if (!website && watched != Label5) {
        return QDialog::eventFilter(watched, event);
    }
    auto* label = static_cast<QLabel*>(watched);
    switch (event->type()) {
        // A move off the text but still inside the label restores the link colour, because Leave
        // only arrives when the mouse leaves the whole label.
        case QEvent::MouseMove:
            if (OverText(label, static_cast<QMouseEvent*>(event)->position())) {
                celvix::handlers::Run([&] { website ? Label4MouseMove() : Label5MouseMove(); });
            } else {
                celvix::handlers::Run([&] { website ? Label4MouseLeave() : Label5MouseLeave(); });
            }
            break;
        case QEvent::Leave:
            celvix::handlers::Run([&] { website ? Label4MouseLeave() : Label5MouseLeave(); });
            break;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && OverText(label, mouse->position())) {
                celvix::handlers::Run([&] { website ? Label4Click() : Label5Click(); });
            }
            break;
        }
        default:
            break;
    }
    // Returns the base filter's answer instead of true, so each label still gets the event after
    // it has been handled here.
    return QDialog::eventFilter(watched, event);
}

void TFormAbout::OpenLink(const QString& url) {
    // A false result from OpenUrl is the only failure reported; the message includes the address
    // so the user can open it by hand.
    if (!celvix::Prompts().OpenUrl(url)) {
        celvix::Prompts().ShowMessage(
            QString("The address %1 could not be opened: no web browser answered.").arg(url), "Celvix");
    }
}

void TFormAbout::Label4Click() {
    OpenLink(kWebsiteUrl);
}

void TFormAbout::Label5Click() {
    OpenLink(kForumUrl);
}

void TFormAbout::Label4MouseMove() {
    SetFontColour(Label4, kLinkHoverColour);
}

void TFormAbout::Label5MouseMove() {
    SetFontColour(Label5, kLinkHoverColour);
}

void TFormAbout::Label4MouseLeave() {
    SetFontColour(Label4, kLinkColour);
}

void TFormAbout::Label5MouseLeave() {
    SetFontColour(Label5, kLinkColour);
}

void TFormAbout::Button1Click() {
    close();
}
