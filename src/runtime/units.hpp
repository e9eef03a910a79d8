// Text files on unit numbers, and the console.
//
// The program addresses its files by unit numbers (protocol 13, result 12, the
// catalogues 20 to 22, ...).  Units maps them to files: an input file is read into
// memory when it is opened and handed out line by line (CR/LF and LF line ends both
// work; any byte is kept); an output file is written record by record.  A unit is
// either for input or for output, never both, so a reader can never consume the
// protocol and a writer can never overwrite an input file.
//
// A file may stand on several units at once: output units on one file share one
// stream, so their records follow each other in the order written and none truncates
// or overwrites another; an input unit opened on a file that is being written sees
// every record written so far.
//
// The console is the pseudo-unit kConsole.  Main owns the one Units object of a run
// and passes it down; tests give it string streams for the console.
#pragma once

#include <fstream>
#include <initializer_list>
#include <iostream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "runtime/format.hpp"

namespace torva {

inline constexpr int kConsole = -1;

enum class OpenMode {
    replace,  // output: create, or truncate an existing file
    old,      // input: the file must exist
    unknown,  // input: an existing file is read; a missing one is created empty
};

enum class ReadStatus { ok = 0, end = -1, error = 1 };

class Units {
public:
    explicit Units(std::ostream& con_out = std::cout, std::istream& con_in = std::cin)
        : con_out_(&con_out), con_in_(&con_in) {}
    ~Units() { close_all(); }
    Units(const Units&) = delete;
    Units& operator=(const Units&) = delete;

    // Opens `name` (trailing blanks ignored) on `unit`, closing what the unit held.
    // Returns false when the file cannot be opened (missing for `old`, not creatable).
    bool open(int unit, std::string_view name, OpenMode mode);
    static bool exists(std::string_view name);
    bool is_open(int unit) const;
    bool is_input(int unit) const;
    bool is_output(int unit) const;
    // File name of an open unit ("" when closed).
    std::string name(int unit) const;

    // Back to the first line of an input unit; no effect on other units.
    void rewind(int unit);
    // Closing a unit that is not open does nothing.
    void close(int unit);
    void close_all();
    void flush_all();

    // Next line of an input unit, without its line end.  end at the end of the file;
    // error when the unit is not open for input.
    ReadStatus read_line(int unit, std::string& line);
    // One line typed at the console (the prompt's answer); end when input is exhausted.
    ReadStatus read_console_line(std::string& line);

    // Writes the record(s) of `fmt` with `items`; false when the unit is not open for
    // output (or is an input file) or the write fails.
    bool write(int unit, const Format& fmt, std::span<const FmtArg> items);
    bool write(int unit, const Format& fmt, std::initializer_list<FmtArg> items = {}) {
        return write(unit, fmt, std::span<const FmtArg>(items.begin(), items.size()));
    }
    // Writes `text` as one record (the (a) edit descriptor).
    bool write_text(int unit, std::string_view text);
    // One record per text: the lines of a message block ("" is an empty line).
    bool write_lines(int unit, std::initializer_list<std::string_view> texts) {
        bool ok = true;
        for (std::string_view t : texts) ok = write_text(unit, t) && ok;
        return ok;
    }
    // A message block in the console language: the English lines for lang 1, the German
    // ones for lang 2, nothing for any other.
    bool write_lines(int unit, int lang, std::initializer_list<std::string_view> english,
                     std::initializer_list<std::string_view> german) {
        if (lang == 1) return write_lines(unit, english);
        if (lang == 2) return write_lines(unit, german);
        return true;
    }

    std::ostream& console() { return *con_out_; }

    // Muted, every record (the console's too) is dropped as if written, and opening an
    // output file creates nothing: a run that goes on past its stop only to measure
    // what it needs leaves every file as the stop left it.
    void mute(bool on) { muted_ = on; }
    bool muted() const { return muted_; }

    // True once a record could not be written to an output file, including when the
    // buffered records fail at a flush or at the close (a full disk shows only then).
    bool output_lost() const { return lost_; }
    // The first output file a number that is not finite (NaN or Inf, also a finite
    // double beyond the single range written in single precision) went to; "" when none.
    const std::string& nonfinite_file() const { return nonfinite_file_; }

private:
    // An output file.  Its records gather in `pending` and go to the stream in large
    // pieces, so a record costs no call into the stream of its own.
    struct Output {
        std::ofstream stream;  // unbuffered: `pending` is its buffer
        std::string pending;
        std::size_t written = 0;  // bytes handed to the stream
    };
    struct File {
        std::string name;
        bool input = false;
        std::string content;  // input: whole file
        std::size_t pos = 0;  // input: offset of the next line
        std::shared_ptr<Output> out;  // output; shared by the units of one file
    };
    // The output of an output unit; nullptr for the console, input and closed units.
    Output* output_of(int unit);
    // Hands the pending records to the stream once they fill a piece (all of them
    // with `all`); false, remembered, when the stream has failed.
    bool hand_over(Output& out, bool all);
    bool to_console(std::string_view text);
    // Flushes, and with `close` closes, an output stream; remembers a failure.
    void finish(Output& out, bool close);
    std::shared_ptr<Output> output_stream_of(const std::string& path) const;

    std::ostream* con_out_;
    std::istream* con_in_;
    std::map<int, std::unique_ptr<File>> files_;
    std::string scratch_;  // reused record buffer
    bool lost_ = false;
    bool muted_ = false;
    std::string nonfinite_file_;
};

}  // namespace torva
