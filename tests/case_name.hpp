#pragma once

#include <cctype>
#include <string>

namespace test {

// Names each case of a parameterised table after its description, with
// every character GoogleTest does not take in a name as '_'.
struct CaseName {
    template <class Info>
    std::string operator()(const Info& info) const {
        std::string name;
        for (const char c : std::string(info.param.name)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    }
};

}  // namespace test
