#pragma once

#include <QString>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace celvix {

// What a file dialog shows. `filter` is in the dialog's own form: "Planner File (*.PLN)".
struct FileDialogRequest {
    QString caption;
    QString folder;
    QString fileName;
    QString filter;
    QString defaultSuffix;
    // A save dialog asks before the user picks an existing file, unless told not to.
    bool confirmOverwrite = true;
};

// Every message box, file or folder dialog and URL opening of the program goes through here,
// so that tests can answer them without a modal window.
class PromptService {
  public:
    virtual ~PromptService() = default;
    // A message box with an OK button only.
    virtual void ShowMessage(const QString& text, const QString& caption) = 0;
    // The chosen file or folder, or nothing when the user cancelled.
    virtual std::optional<QString> OpenFileName(const FileDialogRequest& request) = 0;
    virtual std::optional<QString> SaveFileName(const FileDialogRequest& request) = 0;
    virtual std::optional<QString> SelectFolder(const QString& caption, const QString& folder) = 0;
    // Opens a web address with the desktop's handler; false when that failed.
    virtual bool OpenUrl(const QString& url) = 0;
    // The user closes the program while work runs: every modal window up is answered as its
    // Cancel would (OK for a message box), so the work can end. Later prompts are shown as usual.
    virtual void AnswerOpen();
    // The program is ended by a signal, with nobody perhaps there to answer: what is up is
    // answered as by AnswerOpen, and no later prompt waits for anyone.
    virtual void End();
};

// Answers the open prompts of the service in force (PromptService::AnswerOpen).
void AnswerOpenPrompts();
// Ends the prompts of the service in force for good (PromptService::End).
void EndPrompts();

// The desktop's message boxes and dialogs. On the offscreen platform they open no modal window
// (messages go to stderr, every dialog answers "cancelled") unless `modalOffscreen` is set, for
// tests of what ends a modal window.
std::unique_ptr<PromptService> MakeDesktopPrompts(bool modalOffscreen);

// The service in force: the installed one, else the desktop's dialogs. On the offscreen
// platform the desktop service never opens a modal window: it writes messages to stderr and
// answers every dialog with "cancelled".
PromptService& Prompts();

// Installs a service for the life of the object, then restores the one before.
class ScopedPromptService {
  public:
    explicit ScopedPromptService(PromptService& service);
    ~ScopedPromptService();
    ScopedPromptService(const ScopedPromptService&) = delete;
    ScopedPromptService& operator=(const ScopedPromptService&) = delete;

  private:
    PromptService* previous_;
};

// A service for tests: records every request and gives the queued answers (cancelled when
// none is queued). Installs itself while it lives.
class PromptRecorder : public PromptService {
  public:
    struct Message {
        QString text;
        QString caption;
    };

    PromptRecorder();
    ~PromptRecorder() override;

    void ShowMessage(const QString& text, const QString& caption) override;
    std::optional<QString> OpenFileName(const FileDialogRequest& request) override;
    std::optional<QString> SaveFileName(const FileDialogRequest& request) override;
    std::optional<QString> SelectFolder(const QString& caption, const QString& folder) override;
    bool OpenUrl(const QString& url) override;
    void End() override;

    std::vector<Message> messages;
    std::vector<FileDialogRequest> fileRequests;
    std::vector<QString> folderRequests;
    std::vector<QString> openedUrls;
    std::deque<std::optional<QString>> fileAnswers;
    std::deque<std::optional<QString>> folderAnswers;
    bool openUrlResult = true;
    // End was called.
    bool ended = false;

  private:
    std::optional<QString> NextAnswer(std::deque<std::optional<QString>>& answers);
    PromptService* previous_;
};

}  // namespace celvix
