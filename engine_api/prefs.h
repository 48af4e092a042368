// Saved preferences: a small persisted store of 32-bit integers and strings by key.
//
// An absent key reads as 0 or "". Every change rewrites the whole file atomically (temporary file,
// flush, rename), so a crash never loses or corrupts a value already saved.
#pragma once

#include <cstdint>
#include <string>

namespace hl {

class Prefs {
public:
    virtual ~Prefs() = default;
    virtual int32_t get_int(const std::string& key) const = 0;         // 0 when absent or a string
    virtual std::string get_string(const std::string& key) const = 0;  // "" when absent or an int
    virtual bool has(const std::string& key) const = 0;
    virtual void set_int(const std::string& key, int32_t value) = 0;
    virtual void set_string(const std::string& key, const std::string& value) = 0;
    virtual void remove(const std::string& key) = 0;
    virtual void clear() = 0;  // removes every key
};

}  // namespace hl
