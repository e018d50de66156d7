// Formatters of field values: the picture of a numeric field, which says how a
// number is written into the flat message and read back from it, and (in
// StringValidator.h) the regular expression of a text field.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace msglib {

// What a field definition does with the text of its "@" picture. The stateful
// operations (Parse, SetDouble, SetInt, Format, GetInt, GetDouble, IsValid)
// keep one current value. A formatter belongs to a definition that many
// messages share, so the field elements use the const forms (ParseValue,
// FormatValue, Matches), which keep no state.
class Formatter {
public:
    virtual ~Formatter();

    // Reads text written in the picture and makes it the current value.
    virtual bool Parse(std::u16string_view text) = 0;
    virtual void SetDouble(double value) = 0;
    virtual void SetInt(int32_t value) = 0;
    // Writes the current value in the picture. False, with `out` unchanged,
    // when the value cannot be written (not finite, or too long to print).
    virtual bool Format(std::u16string& out) const = 0;
    // The current value truncated toward zero.
    virtual int32_t GetInt() const = 0;
    virtual double GetDouble() const = 0;
    // Whether the text is acceptable; for a number picture this is Parse and
    // changes the current value on success.
    virtual bool IsValid(std::u16string_view text) = 0;

    // Stateless forms.
    virtual bool ParseValue(std::u16string_view text, double& value) const = 0;
    virtual bool FormatValue(double value, std::u16string& out) const = 0;
    virtual bool Matches(std::u16string_view text) const = 0;
};

// A number picture's formatter: the current value is a double, written and
// checked through the picture's own stateless forms.
class NumberFormatter : public Formatter {
public:
    void SetDouble(double value) override { value_ = value; }
    void SetInt(int32_t value) override { value_ = double(value); }
    bool Format(std::u16string& out) const override { return FormatValue(value_, out); }
    int32_t GetInt() const override;
    double GetDouble() const override { return value_; }
    bool IsValid(std::u16string_view text) override { return Parse(text); }

protected:
    double value_ = 0.0;
};

// One section of a number picture. Digit positions are "0" (always written),
// "#" (written when the number needs it) and "!" (written as a signed-overpunch
// character); "." is the decimal point and "v" an implied one; "," groups
// thousands, or scales by 1/1000 when it stands directly before the decimal
// position; "%" scales by 100; "\" makes the next character a literal; every
// other character is a literal.
class SimpleNumberFormatter : public NumberFormatter {
public:
    explicit SimpleNumberFormatter(std::u16string_view section);

    bool Parse(std::u16string_view text) override;

    bool ParseValue(std::u16string_view text, double& value) const override;
    bool FormatValue(double value, std::u16string& out) const override;
    bool Matches(std::u16string_view text) const override;

    double Scale() const { return scale_; }
    bool Grouping() const { return grouping_; }
    int32_t DigitPositions() const { return digits_; }
    int32_t FractionPositions() const { return fraction_; }
    int32_t DecimalPosition() const { return decimal_; }
    // The compiled picture as text: escaped characters without their mark.
    std::u16string CompiledPicture() const;

private:
    // One picture character; `literal` marks a character escaped by "\".
    struct PicChar {
        char16_t c;
        bool literal;
    };
    enum class ParseResult { kOk, kMismatch, kLeftOver };

    bool Is(size_t i, char16_t c) const;
    bool IsDigitPosition(size_t i) const;
    ParseResult ParseInto(std::u16string_view text, double& value, double& unscaled) const;

    std::vector<PicChar> picture_;
    double scale_ = 1.0;
    bool grouping_ = false;
    int32_t decimal_ = 0;
    int32_t digits_ = 0;
    int32_t fraction_ = 0;
};

// A number picture with a positive section and an optional negative section
// separated by ";" (a ";" after an odd number of backslashes is a literal).
class SectionedNumberFormatter : public NumberFormatter {
public:
    explicit SectionedNumberFormatter(std::u16string_view picture);
    ~SectionedNumberFormatter() override;

    bool Parse(std::u16string_view text) override;

    bool ParseValue(std::u16string_view text, double& value) const override;
    bool FormatValue(double value, std::u16string& out) const override;
    bool Matches(std::u16string_view text) const override;

    const std::u16string& Picture() const { return picture_; }
    const SimpleNumberFormatter* Positive() const { return positive_.get(); }
    const SimpleNumberFormatter* Negative() const { return negative_.get(); }

private:
    std::u16string picture_;
    std::unique_ptr<SimpleNumberFormatter> positive_;
    std::unique_ptr<SimpleNumberFormatter> negative_;
};

} // namespace msglib
