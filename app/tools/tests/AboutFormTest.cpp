/*
 * Checks TFormAbout's fixed layout, its two link labels and its closing, by sending mouse and
 * leave events straight to the labels through QApplication::sendEvent. The fixture's
 * PromptRecorder stands in for the program's prompts: it collects the URLs the form opens and the
 * message boxes it shows, and its openUrlResult decides whether opening a URL succeeds. Because
 * prompts_ is declared before form_, it is constructed before the form and destroyed after it.
 * Each test gets a new fixture, so the recorded URLs and messages start out empty.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "app/tools/AboutForm.h"
#include "platform/widgets/Prompts.h"

namespace {

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

QColor FontColour(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

void SendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::NoButton) {
    // A press reports its button as held; a release or a move reports none, as Qt does once the
    // button is up.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    // The global position is derived from the widget, so handlers that read either position get
    // consistent values.
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void Click(QWidget* widget, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(widget, QEvent::MouseButtonPress, at, button);
    SendMouse(widget, QEvent::MouseButtonRelease, at, button);
}

void Leave(QWidget* widget) {
    // A bare Leave event, with no mouse movement, as when the pointer leaves the label's area.
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

// A point on the first letters of a label's text.
QPointF OnText(const QLabel* label) {
    // Three pixels from the left edge, which lands on the text only while the text is drawn from
    // the left.
    return {3.0, label->height() / 2.0};
}

// A point inside the label, right of its text.
QPointF PastText(const QLabel* label) {
    // Five pixels past the text's rendered width; test 379 checks that this point still lies
    // inside the label.
    return {label->fontMetrics().horizontalAdvance(label->text()) + 5.0, label->height() / 2.0};
}

class AboutWindow : public ::testing::Test {
  protected:
    celvix::PromptRecorder prompts_;
    TFormAbout form_;
};

TEST_F(AboutWindow, ShowsTheProgramItsReleaseAndTwoBlueUnderlinedLinksInAFixedDialog) {
    EXPECT_EQ(form_.objectName(), "FormAbout");
    EXPECT_EQ(form_.windowTitle(), "About");
    EXPECT_EQ(form_.size(), QSize(389, 145));
    EXPECT_EQ(form_.minimumSize(), form_.maximumSize());
    EXPECT_FALSE(form_.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(form_.Label1->text(), "Celvix");
    EXPECT_EQ(form_.Label2->text(), "V3.12");

    struct Link {
        QLabel* label;
        QPoint at;
    };
    // Both link labels must pass the same checks; SCOPED_TRACE names the label in any failure.
    for (const Link& link : {Link{form_.Label4, {86, 65}}, Link{form_.Label5, {69, 84}}}) {
        SCOPED_TRACE(link.label->objectName().toStdString());
        EXPECT_EQ(link.label->pos(), link.at);
        EXPECT_EQ(FontColour(link.label), kBlue);
        EXPECT_TRUE(link.label->font().underline());
        EXPECT_EQ(link.label->font().pixelSize(), 11);
        EXPECT_LE(PastText(link.label).x(), link.label->width()) << "the text fits in the label";
    }
    EXPECT_EQ(form_.Label4->text(), "Celvix website: www.celvix.org");
    EXPECT_EQ(form_.Label5->text(), "Celvix forum: forum.celvix.org");
    EXPECT_EQ(form_.Button1->text(), "OK");
    EXPECT_EQ(form_.Button1->geometry(), QRect(143, 113, 97, 25));
}

TEST_F(AboutWindow, ALinkClickedOnItsTextOpensTheProjectPageThroughTheUrlService) {
    struct Case {
        QLabel* label;
        QString url;
    };
    for (const Case& link :
         {Case{form_.Label4, "https://www.celvix.org/"}, Case{form_.Label5, "https://forum.celvix.org/"}}) {
        SCOPED_TRACE(link.label->objectName().toStdString());
        // Cleared for each link, so the final check sees only the URL of this label.
        prompts_.openedUrls.clear();
        // A left click beside the text and a right click on the text must both open nothing before
        // the real click.
        Click(link.label, PastText(link.label));
        Click(link.label, OnText(link.label), Qt::RightButton);
        EXPECT_TRUE(prompts_.openedUrls.empty()) << "only a left click on the text is a link click";
        Click(link.label, OnText(link.label));
        EXPECT_EQ(prompts_.openedUrls, std::vector<QString>{link.url});
    }
    // A successful open shows no message box.
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(AboutWindow, ALinkStaysRedWhileTheMouseIsOverItClickedOrNot) {
    for (QLabel* label : {form_.Label4, form_.Label5}) {
        SCOPED_TRACE(label->objectName().toStdString());
        QLabel* other = label == form_.Label4 ? form_.Label5 : form_.Label4;
        // Hovering one link turns only that link red; the other stays blue.
        SendMouse(label, QEvent::MouseMove, OnText(label));
        EXPECT_EQ(FontColour(label), kRed);
        EXPECT_EQ(FontColour(other), kBlue);
        Click(label, OnText(label));
        EXPECT_EQ(FontColour(label), kRed);
        SendMouse(label, QEvent::MouseMove, PastText(label));
        EXPECT_EQ(FontColour(label), kBlue) << "off the text";
        // Back on the text, then a Leave event: the colour must return to blue even though the
        // last move was over the text.
        SendMouse(label, QEvent::MouseMove, OnText(label));
        Leave(label);
        EXPECT_EQ(FontColour(label), kBlue);
    }
}

TEST_F(AboutWindow, ALinkThatCannotBeOpenedSaysSoInTheProgramsBox) {
    // With opening refused, one box must appear that names the URL and carries the program's
    // caption.
    prompts_.openUrlResult = false;
    Click(form_.Label5, OnText(form_.Label5));
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_TRUE(prompts_.messages[0].text.contains("https://forum.celvix.org/"));
    EXPECT_EQ(prompts_.messages[0].caption, "Celvix");
}

TEST_F(AboutWindow, OkAndTheCloseBoxHideTheWindowAndKeepIt) {
    // A QPointer becomes null if its object is deleted, so this shows that closing did not delete
    // the form.
    QPointer<TFormAbout> kept(&form_);
    form_.show();
    form_.Button1->click();
    EXPECT_FALSE(form_.isVisible());
    form_.show();
    // close() returns true because the close is accepted, yet the window is only hidden.
    EXPECT_TRUE(form_.close());
    EXPECT_FALSE(form_.isVisible());
    EXPECT_FALSE(kept.isNull());
}

}  // namespace
