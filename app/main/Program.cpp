#include "app/main/Program.h"

#include <QApplication>
#include <QRadioButton>
#include <QStyle>
#include <array>

#include "app/main/Form7.h"
#include "app/main/MainWindow.h"
#include "app/main/ProgramPaths.h"
#include "app/tools/AboutForm.h"
#include "app/tools/ColorWheelRun.h"
#include "app/tools/PlannerWindow.h"
#include "app/tools/TempForm.h"
#include "app/view/FitHeaderEditor.h"
#include "resources/Resources.h"

namespace celvix {

Program::Program(ProgramOptions options) : state_(std::make_unique<AppState>()) {
    LoadProgramResources();
    // Fusion stands in for the visual style file; nothing here can fail start-up.
    if (QApplication::style() == nullptr || QApplication::style()->name() != "fusion") {
        QApplication::setStyle("Fusion");
    }

    form1_ = options.makeMainWindow ? options.makeMainWindow(*state_) : std::make_unique<TForm1>(*state_);
    Form1 = form1_.get();
    creationOrder_.push_back(form1_->objectName());
    form1_->FormCreate();

    tempForm_ = std::make_unique<TTempForm>();
    TempForm = tempForm_.get();
    creationOrder_.push_back(tempForm_->objectName());
    tempForm_->FormCreate();

    colorWheelRun_ = std::make_unique<TColorWheelRun>();
    ColorWheelRun = colorWheelRun_.get();
    creationOrder_.push_back(colorWheelRun_->objectName());

    PlannerLinks plannerLinks;
    plannerLinks.scriptPath = paths::ScriptFile();
    // The selected model's binnings are the bin buttons' own enabled state, whatever their group's.
    plannerLinks.binAvailable = [form = form1_.get()](int bin) {
        const std::array<QRadioButton*, 4> buttons = {form->RadioButtonBin11, form->RadioButtonBin22,
                                                      form->RadioButtonBin33, form->RadioButtonBin44};
        if (bin < 1 || bin > 4) {
            return false;
        }
        QRadioButton* button = buttons[static_cast<size_t>(bin - 1)];
        return button->isEnabledTo(button->parentWidget());
    };
    formPlaner_ = std::make_unique<TFormPlaner>(std::move(plannerLinks));
    FormPlaner = formPlaner_.get();
    creationOrder_.push_back(formPlaner_->objectName());

    formAbout_ = std::make_unique<TFormAbout>();
    FormAbout = formAbout_.get();
    creationOrder_.push_back(formAbout_->objectName());

    form7_ = std::make_unique<TForm7>();
    Form7 = form7_.get();
    creationOrder_.push_back(form7_->objectName());
    form7_->FormCreate();

    formfitheader_ = std::make_unique<TFormfitheader>(paths::FitHeaderFile());
    Formfitheader = formfitheader_.get();
    creationOrder_.push_back(formfitheader_->objectName());
    state_->FitsHeaderRows = [editor = formfitheader_.get()] { return editor->Rows(); };
    // The values typed since the editor was last closed are kept when the program ends.
    QObject::connect(form1_.get(), &TForm1::closed, formfitheader_.get(), &TFormfitheader::ProgramEnding);
}

Program::~Program() {
    // The reverse of creation; each window forgets its instance variable as it goes.
    state_->FitsHeaderRows = nullptr;
    formfitheader_.reset();
    form7_.reset();
    formAbout_.reset();
    formPlaner_.reset();
    colorWheelRun_.reset();
    tempForm_.reset();
    form1_.reset();
}

}  // namespace celvix
