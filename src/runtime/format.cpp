#include "runtime/format.hpp"

#include <stdexcept>

namespace torva {

struct FormatProgram {};

Format::Format(std::string_view) : prog_(std::make_unique<FormatProgram>()) {}
Format::~Format() = default;
Format::Format(Format&&) noexcept = default;
Format& Format::operator=(Format&&) noexcept = default;
void Format::render(std::string&, std::span<const FmtArg>) const { throw std::logic_error("format: not built yet"); }

}  // namespace torva
