/*
 * Units keeps a map from unit numbers to File records. An input unit loads its whole file when
 * opened, and read_line moves an offset through that text. Output units on one file share one
 * Output through a shared_ptr: records are appended to `pending`, and hand_over passes them to an
 * unbuffered ofstream in pieces that grow with the bytes already written. Opening an input first
 * flushes any unit writing that file, so the reader sees every record. Any stream failure sets
 * lost_, which stays set, and muting drops records before they reach a file.
 */
#include "runtime/units.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "runtime/text.hpp"

namespace torva {

namespace {
// Pending records go to the stream in pieces: a stream buffer's worth at first, so a
// failing file (a full disk) shows as early as ever, then a quarter of what the file
// has taken so far up to a limit, so a large file costs few system calls.
constexpr std::size_t kFirstPiece = 8 * 1024;
constexpr std::size_t kLargestPiece = 256 * 1024;

// The piece is a quarter of the bytes written so far, clamped to [8 KiB, 256 KiB]: 0 written gives
// 8 KiB, 100 KiB gives 25 KiB, and 2 MiB would give 512 KiB but is clamped to 256 KiB.
std::size_t piece_after(std::size_t written) { return std::clamp(written / 4, kFirstPiece, kLargestPiece); }

std::string trimmed_name(std::string_view name) { return std::string(without_trailing_blanks(name)); }

// The error_code overload of equivalent returns false instead of throwing when either path cannot
// be resolved.
bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

// Reads the bytes unchanged in binary mode; false when the file cannot be opened or a read error
// leaves the stream bad.
bool load_file(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    content = ss.str();
    return !in.bad();
}
}  // namespace

bool Units::exists(std::string_view name) {
    std::error_code ec;
    const std::string path = trimmed_name(name);
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The output of a unit that writes the file `path`, if there is one.
std::shared_ptr<Units::Output> Units::output_stream_of(const std::string& path) const {
    // Only a file already on disk can be matched, so two units naming a file that does not exist
    // yet never share a stream.
    if (!exists(path)) return nullptr;
    for (const auto& [u, f] : files_)
        if (!f->input && same_file(f->name, path)) return f->out;
    return nullptr;
}

bool Units::open(int unit, std::string_view name, OpenMode mode) {
    const std::string path = trimmed_name(name);
    const bool input = mode != OpenMode::replace;
    // Closing first takes the unit's old stream out of files_, so reopening a unit with replace
    // truncates again instead of rejoining its own earlier output.
    close(unit);
    // Muted, a replace succeeds for any nonempty name but registers nothing and creates no file;
    // writes are dropped anyway while muted.
    if (muted_ && mode == OpenMode::replace) return !path.empty();
    auto f = std::make_unique<File>();
    f->name = path;
    if (f->name.empty()) return false;
    if (input) {
        // What other units have written must be in the file before it is read.
        if (auto writer = output_stream_of(f->name)) finish(*writer, false);
    }
    switch (mode) {
        case OpenMode::replace:
            // Joining a stream that is already open does not truncate it: the new unit's records
            // follow those already written.
            f->out = output_stream_of(f->name);
            if (!f->out) {
                f->out = std::make_shared<Output>();
                // With buffering turned off before the open, `pending` is the only buffer, and
                // hand_over decides when bytes reach the system.
                f->out->stream.rdbuf()->pubsetbuf(nullptr, 0);
                f->out->stream.open(f->name, std::ios::out | std::ios::trunc | std::ios::binary);
                if (!f->out->stream) return false;
                f->out->pending.reserve(kFirstPiece + kFirstPiece / 4);
            }
            break;
        case OpenMode::old:
            if (!exists(f->name) || !load_file(f->name, f->content)) return false;
            f->input = true;
            break;
        case OpenMode::unknown:
            if (exists(f->name)) {
                // A missing file is created empty unless muted; its content stays empty, so the
                // first read_line returns end.
                if (!load_file(f->name, f->content)) return false;
            } else if (!muted_) {
                std::ofstream create(f->name, std::ios::out | std::ios::binary);
                if (!create) return false;
            }
            f->input = true;
            break;
    }
    files_[unit] = std::move(f);
    return true;
}

bool Units::is_open(int unit) const { return files_.count(unit) != 0; }

bool Units::is_input(int unit) const {
    auto it = files_.find(unit);
    return it != files_.end() && it->second->input;
}

bool Units::is_output(int unit) const {
    if (unit == kConsole) return true;
    auto it = files_.find(unit);
    return it != files_.end() && !it->second->input;
}

std::string Units::name(int unit) const {
    auto it = files_.find(unit);
    return it == files_.end() ? std::string() : it->second->name;
}

void Units::rewind(int unit) {
    auto it = files_.find(unit);
    if (it != files_.end() && it->second->input) it->second->pos = 0;
}

void Units::close(int unit) {
    auto it = files_.find(unit);
    if (it == files_.end()) return;
    File& f = *it->second;
    if (!f.input) {
        // The last unit of a file closes it; the others leave it complete on disk.
        finish(*f.out, f.out.use_count() == 1);
    }
    files_.erase(it);
}

void Units::close_all() {
    // Units sharing one Output all show up here; the first one closes the stream, and the is_open
    // check skips the rest.
    for (auto& [unit, f] : files_)
        if (!f->input && f->out->stream.is_open()) finish(*f->out, true);
    files_.clear();
    con_out_->flush();
}

void Units::flush_all() {
    for (auto& [unit, f] : files_)
        if (!f->input) finish(*f->out, false);
    con_out_->flush();
}

void Units::finish(Output& out, bool close) {
    hand_over(out, true);
    out.stream.flush();
    if (!out.stream) lost_ = true;
    if (close) {
        out.stream.close();
        if (out.stream.fail()) lost_ = true;
    }
}

ReadStatus Units::read_line(int unit, std::string& line) {
    auto it = files_.find(unit);
    if (it == files_.end() || !it->second->input) return ReadStatus::error;
    File& f = *it->second;
    if (f.pos >= f.content.size()) return ReadStatus::end;
    // For "ab\r\ncd", the first call gives "ab" (its CR is dropped) and the second gives "cd"
    // although no line end follows; after that pos equals the size, so the next call returns end.
    std::size_t eol = f.content.find('\n', f.pos);
    std::size_t next = eol == std::string::npos ? f.content.size() : eol + 1;
    std::size_t len = (eol == std::string::npos ? f.content.size() : eol) - f.pos;
    if (len > 0 && f.content[f.pos + len - 1] == '\r') --len;
    line.assign(f.content, f.pos, len);
    f.pos = next;
    return ReadStatus::ok;
}

ReadStatus Units::read_console_line(std::string& line) {
    if (!std::getline(*con_in_, line)) return ReadStatus::end;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return ReadStatus::ok;
}

Units::Output* Units::output_of(int unit) {
    auto it = files_.find(unit);
    if (it == files_.end() || it->second->input) return nullptr;
    return it->second->out.get();
}

bool Units::hand_over(Output& out, bool all) {
    // Without `all`, nothing is written until pending reaches the current piece size; lost_ is
    // checked either way.
    if (!out.pending.empty() && (all || out.pending.size() >= piece_after(out.written))) {
        out.stream.write(out.pending.data(), static_cast<std::streamsize>(out.pending.size()));
        out.written += out.pending.size();
        out.pending.clear();
    }
    if (!out.stream) lost_ = true;
    return static_cast<bool>(out.stream);
}

bool Units::to_console(std::string_view text) {
    con_out_->write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(*con_out_);
}

namespace {

// Casting to float turns a double beyond the single range (for example 1e39) into infinity, so
// such a value counts as not finite.
bool single_finite(double v) { return std::isfinite(static_cast<float>(v)); }

// Whether an item is written as NaN or Inf.
bool nonfinite(const FmtArg& a) {
    switch (a.kind()) {
        case FmtArg::Kind::real: return !std::isfinite(a.as_real());
        case FmtArg::Kind::single: return !single_finite(a.as_real());
        case FmtArg::Kind::reals:
            for (std::size_t i = 0; i < a.count(); ++i)
                if (!std::isfinite(a.real_data()[i])) return true;
            return false;
        case FmtArg::Kind::singles:
            for (std::size_t i = 0; i < a.count(); ++i)
                if (!single_finite(a.real_data()[i])) return true;
            return false;
        default: return false;
    }
}

}  // namespace

bool Units::write(int unit, const Format& fmt, std::span<const FmtArg> items) {
    if (muted_) return true;
    if (unit == kConsole) {
        scratch_.clear();
        fmt.render(scratch_, items);
        return to_console(scratch_);
    }
    Output* out = output_of(unit);
    if (out == nullptr) return false;
    // Only the first file is recorded; once a name is set, later writes skip the scan.
    if (nonfinite_file_.empty())
        for (const FmtArg& a : items)
            if (nonfinite(a)) {
                nonfinite_file_ = name(unit);
                break;
            }
    // The records are rendered straight into pending; hand_over then decides whether this write
    // also reaches the stream.
    fmt.render(out->pending, items);
    return hand_over(*out, false);
}

bool Units::write_text(int unit, std::string_view text) {
    if (muted_) return true;
    if (unit == kConsole) {
        scratch_.assign(text);
        scratch_.push_back('\n');
        return to_console(scratch_);
    }
    Output* out = output_of(unit);
    if (out == nullptr) return false;
    out->pending.append(text);
    out->pending.push_back('\n');
    return hand_over(*out, false);
}

}  // namespace torva
