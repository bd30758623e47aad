#pragma once
// The errors the platform would raise: a file that cannot be opened or
// written, a text that is not a number, a list index out of range. Commands
// stop at one and the GUI shows its text in the standard error box.
#include <stdexcept>
#include <string>

class EDemoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that is not a number ("'x' is not a valid integer value").
class EConvertError : public EDemoError {
public:
    using EDemoError::EDemoError;
};

// A list row that is not there ("List index out of bounds (5)").
class EListError : public EDemoError {
public:
    using EDemoError::EDemoError;
};
