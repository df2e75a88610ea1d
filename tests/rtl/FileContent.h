// A file's whole content, written and read in one call, for tests of what a save leaves behind.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

inline void writeFile(const std::string& name, const std::string& content) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
