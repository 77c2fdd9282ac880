#pragma once
// Pieces of the generated C++ sources. Everything the generator writes goes through these, so the same input
// always yields the same bytes.

#include <span>
#include <string>
#include <string_view>

namespace voro::webapp_gen {

// The first lines of every generated file.
std::string generated_file_header(std::string_view what);

// A C++ string literal holding exactly `bytes`; anything but printable ASCII is written as an octal escape.
std::string cpp_string_literal(std::string_view bytes);

// `constexpr std::string_view <name>[] = {...};`, or nothing when `items` is empty (C++ has no empty arrays);
// `span_of` then names what a function returns for it.
std::string string_view_array(std::string_view name, std::span<const std::string> items);
std::string span_of(std::string_view name, std::size_t count);

}  // namespace voro::webapp_gen
