/*
 * Routes every user prompt through one PromptService. Prompts() returns the most recently
 * installed service, or else a static DesktopPrompts that opens real Qt dialogs. DesktopPrompts
 * opens no modal window on the offscreen platform unless built with modalOffscreen, nor after End;
 * it then answers as if cancelled. ScopedPromptService and PromptRecorder set the shared installed
 * pointer and restore the previous one when destroyed, so they must be destroyed in the reverse of
 * the order they were made. PromptRecorder keeps every request and answers from queued replies.
 */
#include "platform/widgets/Prompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QUrl>
#include <cstdio>

namespace celvix {
namespace {

// The platform name Qt reports when it draws to no screen.
bool Offscreen() {
    return QGuiApplication::platformName() == "offscreen";
}

// The most modal windows that End answers, so that one that will not close cannot hold it.
constexpr int kMostModalWindows = 16;

class DesktopPrompts : public PromptService {
  public:
    explicit DesktopPrompts(bool modalOffscreen = false) : modalOffscreen_(modalOffscreen) {}

    void ShowMessage(const QString& text, const QString& caption) override {
        // Without a modal window the message goes to standard error as "[caption] text".
        if (!Modal()) {
            std::fprintf(stderr, "[%s] %s\n", caption.toLocal8Bit().constData(),
                         text.toLocal8Bit().constData());
            return;
        }
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    }

    std::optional<QString> OpenFileName(const FileDialogRequest& request) override {
        return RunFileDialog(request, QFileDialog::AcceptOpen);
    }

    std::optional<QString> SaveFileName(const FileDialogRequest& request) override {
        return RunFileDialog(request, QFileDialog::AcceptSave);
    }

    std::optional<QString> SelectFolder(const QString& caption, const QString& folder) override {
        if (!Modal()) {
            return std::nullopt;
        }
        QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, folder);
        // An empty choice means the dialog was cancelled.
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        return chosen;
    }

    bool OpenUrl(const QString& url) override {
        // On the offscreen platform no URL is opened and false is returned.
        if (Offscreen()) {
            return false;
        }
        return QDesktopServices::openUrl(QUrl(url));
    }

    void End() override {
        // ended_ stays set, so every later prompt returns at once without a window.
        ended_ = true;
        AnswerOpen();
    }

  private:
    // Whether a prompt may open a modal window and wait for an answer.
    bool Modal() const { return !ended_ && (modalOffscreen_ || !Offscreen()); }

    std::optional<QString> RunFileDialog(const FileDialogRequest& request, QFileDialog::AcceptMode mode) {
        if (!Modal()) {
            return std::nullopt;
        }
        QFileDialog dialog(QApplication::activeWindow(), request.caption, request.folder, request.filter);
        if (Offscreen()) {
            // On the offscreen platform Qt's own dialog is used instead of the native one.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
        }
        dialog.setAcceptMode(mode);
        // Opening accepts only an existing file; saving accepts any name.
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
        if (!request.defaultSuffix.isEmpty()) {
            dialog.setDefaultSuffix(request.defaultSuffix);
        }
        if (!request.fileName.isEmpty()) {
            dialog.selectFile(request.fileName);
        }
        // A cancel, or an accept with no file, gives no answer; otherwise the first selected file
        // is returned.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().front();
    }

    const bool modalOffscreen_;
    bool ended_ = false;
};

PromptService* installed = nullptr;

}  // namespace

void PromptService::AnswerOpen() {
    // Each pass answers the topmost modal window, and the loop stops as soon as no modal window
    // remains.
    for (int i = 0; i < kMostModalWindows; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            return;
        }
        // A dialog's exec returns as after its Cancel; hiding takes it off the modal stack.
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            // Any other modal widget is asked to close.
            modal->close();
        }
    }
}

void PromptService::End() {
    AnswerOpen();
}

void AnswerOpenPrompts() {
    Prompts().AnswerOpen();
}

void EndPrompts() {
    Prompts().End();
}

std::unique_ptr<PromptService> MakeDesktopPrompts(bool modalOffscreen) {
    return std::make_unique<DesktopPrompts>(modalOffscreen);
}

PromptService& Prompts() {
    static DesktopPrompts desktop;
    // An installed service takes precedence. The desktop service is made on the first call and
    // lasts for the rest of the program.
    return installed != nullptr ? *installed : desktop;
}

// Installs the service for this object's lifetime and restores the previous one afterwards, so
// installs can nest.
ScopedPromptService::ScopedPromptService(PromptService& service) : previous_(installed) {
    installed = &service;
}

ScopedPromptService::~ScopedPromptService() {
    installed = previous_;
}

// The recorder takes over prompts as soon as it is built.
PromptRecorder::PromptRecorder() : previous_(installed) {
    installed = this;
}

PromptRecorder::~PromptRecorder() {
    installed = previous_;
}

void PromptRecorder::ShowMessage(const QString& text, const QString& caption) {
    messages.push_back(Message{text, caption});
}

std::optional<QString> PromptRecorder::OpenFileName(const FileDialogRequest& request) {
    fileRequests.push_back(request);
    return NextAnswer(fileAnswers);
}

std::optional<QString> PromptRecorder::SaveFileName(const FileDialogRequest& request) {
    fileRequests.push_back(request);
    return NextAnswer(fileAnswers);
}

std::optional<QString> PromptRecorder::SelectFolder(const QString& caption, const QString& /*folder*/) {
    folderRequests.push_back(caption);
    return NextAnswer(folderAnswers);
}

bool PromptRecorder::OpenUrl(const QString& url) {
    openedUrls.push_back(url);
    return openUrlResult;
}

void PromptRecorder::End() {
    // Records the End and still closes open modal windows, as DesktopPrompts does.
    ended = true;
    AnswerOpen();
}

// An empty queue and a queued nullopt both read as cancelled. A queued string, even an empty one,
// is returned as the answer.
std::optional<QString> PromptRecorder::NextAnswer(std::deque<std::optional<QString>>& answers) {
    if (answers.empty()) {
        return std::nullopt;
    }
    bool given = answers.front().has_value();
    QString text = given ? *answers.front() : QString();
    answers.pop_front();
    if (!given) {
        return std::nullopt;
    }
    return text;
}

}  // namespace celvix
