#include "merge_cli.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <system_error>
#include <vector>

#include "embedded_host.h"
#include "error_trap.h"
#include "event_pump.h"
#include "file_paths.h"
#include "folder_scan.h"
#include "import_run.h"
#include "message_box.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "Usage: quorvane-merge [--separate-sheets] [--left-to-right] [--formulas] [--ext EXT]\n"
    "                      -o OUTPUT.xlsx PATH...\n"
    "\n"
    "Merges spreadsheet workbooks into one new workbook, as the window program's\n"
    "\"Start Importing\" does, and writes it to OUTPUT.xlsx.\n"
    "\n"
    "  PATH                a workbook file (.xlsx, .xlsm, .xltx, .xltm, .csv, .txt),\n"
    "                      taken as it is, or a folder, scanned with all its\n"
    "                      sub-folders: every file in it, except names starting\n"
    "                      with \"~\" and hidden files (or only *.EXT with --ext)\n"
    "  -o, --output FILE   the merged workbook to write (.xlsx); never one of the inputs\n"
    "  --separate-sheets   each sheet of each file onto a sheet of its own\n"
    "                      (default: all files onto one sheet)\n"
    "  --left-to-right     on the one sheet, place each file to the right of the\n"
    "                      previous one (default: top to bottom)\n"
    "  --formulas          transfer formula by formula (default: copy and paste of\n"
    "                      values, formulas and formats)\n"
    "  --ext EXT           in folders, take only files ending in .EXT (e.g. xlsx)\n"
    "  -h, --help          show this help\n"
    "\n"
    "Progress and errors go to standard error; the output is written at the end,\n"
    "atomically. Exit status: 0 every file was merged; 1 some files failed (the\n"
    "others are merged and the output is written); 2 usage error, or nothing could\n"
    "be written.\n";

struct Options {
    bool separate = false;
    bool leftToRight = false;
    bool formulas = false;
    std::string ext;
    std::string output;
    std::vector<std::string> paths;
};

// A trapped failure becomes one line on standard error, naming the file in work.
class StderrFailures : public platform::FailureSink {
public:
    StderrFailures(std::ostream& err, const std::string* currentFile) : err_(err), file_(currentFile) {}

    void Report(const platform::Failure& failure) override {
        Print(failure.description, failure.tag + "at line " + std::to_string(failure.line));
    }
    // A failure outside any trap: its description only.
    void Print(const std::string& description, const std::string& where = {}) {
        ++errors;
        err_ << "quorvane-merge: ";
        if (file_ && !file_->empty()) err_ << *file_ << ": ";
        err_ << description;
        if (!where.empty()) err_ << " (" << where << ")";
        err_ << "\n";
    }

    int errors = 0;

private:
    std::ostream& err_;
    const std::string* file_;
};

// The run's other boxes: nothing waits for an answer.
class BatchBoxes : public platform::MessageBoxService {
public:
    int MsgBox(const std::string& text, int style, const std::string&) override {
        messages.push_back(text);
        // The only question the run may ask is whether to go on despite a
        // running host; a batch run goes on.
        return (style & 0x7) == platform::kYesNo ? platform::kYes : platform::kOk;
    }
    std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }

    std::vector<std::string> messages;
};

class CliUi : public engine::ImportUi {
public:
    CliUi(const Options& o, const std::vector<std::string>& files, std::ostream& err, bool tty)
        : o_(o), files_(files), err_(err), tty_(tty) {}

    void SetPointer(int) override {}
    int ItemCount() const override { return static_cast<int>(files_.size()); }
    std::string ItemText(int index) const override {
        current = files_.at(static_cast<std::size_t>(index - 1));
        ++shown;
        return current;
    }
    bool OneSheet() const override { return !o_.separate; }
    bool ImportFormulas() const override { return o_.formulas; }
    bool TopToBottom() const override { return !o_.leftToRight; }
    void SetProgressValue(double value) override { value_ = value; }
    void RunEnded() override {
        if (tty_ && shown) err_ << "\n";  // ends the progress line
    }
    void SetProgressText(const std::string& text) override {
        const int pct = static_cast<int>(value_ + 0.5);
        if (tty_) {
            const int filled = pct * 30 / 100;
            err_ << "\r[" << std::string(filled, '#') << std::string(30 - filled, ' ') << "] " << pct << "% " << text
                 << "\x1b[K" << std::flush;
        } else {
            err_ << "[" << shown << "/" << files_.size() << "] " << text << "\n";
        }
    }

    mutable std::string current;
    mutable int shown = 0;

private:
    const Options& o_;
    const std::vector<std::string>& files_;
    std::ostream& err_;
    bool tty_;
    double value_ = 0;
};

// `Visible = true` on the destination writes it to the output path.
class WritingPresenter : public host::embedded::Presenter {
public:
    explicit WritingPresenter(std::string output) : output_(std::move(output)) {}
    void Present(const host::ApplicationPtr& app) override {
        auto& books = app->GetWorkbooks();
        auto book = books.Item(books.Count());
        book->SaveAs(output_);
        written = true;
        leftBehind = book->LeftBehind();
    }
    bool written = false;
    std::vector<std::string> leftBehind;  // per source file, what the merge could not carry

private:
    std::string output_;
};

bool parse(const std::vector<std::string>& args, Options& o, std::string& problem, bool& help) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                problem = a + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        if (a == "-h" || a == "--help") {
            help = true;
        } else if (a == "--separate-sheets") {
            o.separate = true;
        } else if (a == "--left-to-right") {
            o.leftToRight = true;
        } else if (a == "--formulas") {
            o.formulas = true;
        } else if (a == "--ext") {
            if (!value(o.ext)) return false;
            while (!o.ext.empty() && o.ext.front() == '.') o.ext.erase(0, 1);
            if (o.ext.empty() || o.ext.find_first_of("/\\") != std::string::npos) {
                problem = "--ext needs an extension such as xlsx";
                return false;
            }
        } else if (a == "-o" || a == "--output") {
            if (!value(o.output)) return false;
        } else if (a.rfind("--output=", 0) == 0) {
            o.output = a.substr(9);
        } else if (a == "--") {
            for (++i; i < args.size(); ++i) o.paths.push_back(args[i]);
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            problem = "unknown option " + a;
            return false;
        } else {
            o.paths.push_back(a);
        }
    }
    if (help) return true;
    if (o.output.empty()) {
        problem = "no output file given (-o OUTPUT.xlsx)";
        return false;
    }
    if (o.paths.empty()) {
        problem = "no input files or folders given";
        return false;
    }
    return true;
}

// Files of a folder tree: the folder's files, then each sub-folder's, breadth first.
void collectFolder(const std::string& folder, const Options& o, std::vector<std::string>& files,
                   StderrFailures& failures, platform::EventPump& pump) {
    std::vector<std::string> folders{folder.back() == '/' ? folder : folder + "/"};
    fsutil::GetSubDirectories2016(folders, true, fsutil::ScanServices{failures, pump, {}});
    const std::string pattern = o.ext.empty() ? "*.*" : "*." + o.ext;
    for (const auto& f : folders) {
        std::vector<std::string> names;
        try {
            names = fsutil::ListFolderFiles(f, pattern);
        } catch (const std::exception& e) {
            failures.Print(e.what());
            continue;
        }
        for (const auto& name : names) {
            if (!name.empty() && name[0] == '~') continue;  // lock files of open workbooks
            const std::string path = fsutil::NormalizePath(f + name);
            if (fsutil::FileAttributes(path) == 34) continue;  // hidden, writable
            files.push_back(path);
        }
    }
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    const auto ca = fs::weakly_canonical(a, ec);
    if (ec) return false;
    const auto cb = fs::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

}  // namespace

int RunMerge(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    Options o;
    std::string problem;
    bool help = false;
    if (!parse(args, o, problem, help)) {
        err << "quorvane-merge: " << problem << "\n\n" << kUsage;
        return 2;
    }
    if (help) {
        out << kUsage;
        return 0;
    }

    std::string none;
    StderrFailures scanFailures(err, &none);  // the folder scan's, before any file is current
    platform::NullEventPump pump;

    std::vector<std::string> files;
    for (const auto& p : o.paths) {
        if (fsutil::IsTrue(fsutil::IsFolder(p))) {
            collectFolder(p, o, files, scanFailures, pump);
        } else {
            files.push_back(p);  // a file is taken as it is; a missing one fails when opened
        }
    }
    for (const auto& f : files) {
        if (sameFile(f, o.output)) {
            err << "quorvane-merge: the output " << o.output << " is one of the inputs; refusing to write over it\n";
            return 2;
        }
    }
    if (files.empty()) {
        err << "quorvane-merge: no files to merge\n";
        return 2;
    }

    CliUi ui(o, files, err, errIsTerminal);
    StderrFailures runFailures(err, &ui.current);
    runFailures.errors = scanFailures.errors;
    BatchBoxes boxes;
    host::embedded::EmbeddedHostFactory hosts;
    WritingPresenter presenter(o.output);
    hosts.SetPresenter(&presenter);

    engine::RunImport(ui, engine::ImportServices{hosts, boxes, runFailures, pump});

    for (const auto& note : presenter.leftBehind) err << "quorvane-merge: " << note << "\n";
    if (!presenter.written) {
        err << "quorvane-merge: nothing was written to " << o.output << "\n";
        return 2;
    }
    return runFailures.errors > 0 ? 1 : 0;
}

}  // namespace cli
