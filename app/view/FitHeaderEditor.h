#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "app/view/FitsWriter.h"

namespace celvix {
class StringGrid;
}

// The FIT Header Editor: the user gives values to a fixed list of FITS keywords, which every FITS
// file of a capture carries. The values are kept in a CSV file between runs. A value that cannot
// be stored as typed is flagged in its cell as it is entered, with the reason.
class TFormfitheader : public QWidget {
    Q_OBJECT

  public:
    // `csvPath` is the file the values are kept in.
    explicit TFormfitheader(std::string csvPath, QWidget* parent = nullptr);
    ~TFormfitheader() override;

    // Loads the file when it exists, then writes the headings and the built-in rows.
    void FormCreate();
    // Saves the grid to the file; a failure is shown in the error box.
    void FormClose();
    // The program is ending: the values are saved when the editor is open.
    void ProgramEnding();

    // The rows below the headings, in grid order, for the FITS writer.
    std::vector<celvix::FitsKeywordRow> Rows() const;

    const std::string& CsvPath() const { return csvPath_; }

    celvix::StringGrid* advstrngridfit;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    celvix::FitsKeywordRow RowAt(int row) const;
    void CheckRow(int row);
    void CheckAllRows();

    std::string csvPath_;
    // The file was there but could not be read: it is not written over.
    bool keepFile_ = false;
};

// The editor, alive from start-up to the end of the program.
extern TFormfitheader* Formfitheader;
