/*
 * Reads formatted values from a data file in the manner of scanf, one byte at a time through
 * ByteSource, which waits for each read and seeks back when a conversion reads one byte too far.
 * Scanner::Run walks the format: blanks skip input blanks, other literal text is matched byte by
 * byte, and each '%' directive is parsed by ParseSpec and handed to Convert or, for '[', to
 * ScanSetConversion. Each stored value takes the next pointer from a copy of the caller's argument
 * list and adds one to the count Run returns. Two-byte characters are recognised with the engine's
 * charset, and wide results use its code page.
 */
#include "engine/files/scan.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "engine/files/data_file.h"
#include "engine/files/text_chars.h"
#include "platform/win32/win32.h"

namespace {

// Text buffers hold this many bytes plus one for the terminator; a longer value is cut at this
// length.
constexpr int kTextLimit = 511;      // bytes of one %c, %s or %[ value
constexpr int kWideLimit = 1024;     // wide characters of one %C or %S value
constexpr int kDigitLimit = 127;     // digits of one number part
// The exponent stops growing once it reaches this, and the scale loop multiplies at most this many
// times, so an exponent such as 1e99999 costs at most 400 steps.
constexpr int kExponentLimit = 400;  // beyond this every double is 0 or infinite

// Only carriage return, line feed and space count as blanks; a tab is matched like any other byte.
bool IsBlank(int c) {
    return c == '\r' || c == '\n' || c == ' ';
}

// IsDoubleByteLead reads through a pointer, so the int byte is first narrowed into a local char.
bool IsLead(int c, CharsetIndex charset) {
    char byte = static_cast<char>(c);
    return IsDoubleByteLead(&byte, charset) != 0;
}

// 99 is larger than every base used here (at most 16), so a non-digit always ends a digit loop.
int DigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// ASCII only, so 'D' converts as 'd' while the unchanged letter still tells StoreText whether to
// write wide text.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// One byte at a time through the data-file calls, waiting for each to arrive.
struct ByteSource {
    DataFileHandle file;

    // The next byte (0-255), or -1 when the file has ended.
    int Next() {
        unsigned char byte = 0;
        // The wait makes the byte present before it is returned, even for a file read through a
        // worker; a zero count from the read, not a separate end check, yields -1.
        std::size_t got = ReadDataFile(&byte, 1, 1, file);
        WaitDataFileIdle(file);
        return got ? byte : -1;
    }
    // Seeks relative to the current position (origin 1), giving back bytes a conversion read but
    // does not use.
    void StepBack(int bytes = 1) { SeekDataFile(file, -bytes, 1); }
    bool AtEnd() { return IsDataFileAtEnd(file) != 0; }
};

// What a conversion directive says besides its letter.
struct Spec {
    // The defaults describe a plain directive: stored, no width (INT_MAX means unlimited), no size
    // prefix.
    bool store = true;
    int width = INT_MAX;
    bool hasWidth = false;
    bool wideFloat = false;  // "l" or "H"
    bool shortInt = false;   // "h" or "L"
    bool longInt = false;    // "I64"
    bool hasPrefix = false;
    char letter = 0;
};

// Parses "%[*][width][prefix]letter" behind the '%'; null when the format ends inside it.
const char* ParseSpec(const char* p, Spec* spec) {
    if (*p == '*') {
        spec->store = false;
        ++p;
    }
    // Width digits saturate: once the value reaches INT_MAX further digits are consumed but not
    // added, so a huge width becomes INT_MAX instead of overflowing.
    if (*p >= '0' && *p <= '9') {
        spec->hasWidth = true;
        long long width = 0;
        while (*p >= '0' && *p <= '9') {
            if (width < INT_MAX) width = width * 10 + (*p - '0');
            ++p;
        }
        spec->width = width > INT_MAX ? INT_MAX : static_cast<int>(width);
    }
    // Only one prefix is taken; for "*5ld" the result is store false, width 5, wideFloat and
    // letter 'd'.
    if (*p == 'l' || *p == 'H') {
        spec->wideFloat = spec->hasPrefix = true;
        ++p;
    } else if (*p == 'h' || *p == 'L') {
        spec->shortInt = spec->hasPrefix = true;
        ++p;
    } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
        spec->longInt = spec->hasPrefix = true;
        p += 3;
    } else if (p[0] == 'I' && p[1] == '6' && p[2] == '\0') {
        return nullptr;  // the format ends inside "I64"
    }
    if (*p == '\0') return nullptr;
    spec->letter = *p;
    return p + 1;
}

class Scanner {
public:
    // va_copy lets the scanner consume its own copy of the list, leaving the caller's va_list
    // where it was; the destructor ends only the copy.
    Scanner(DataFileHandle file, va_list arguments) : in_{file} { va_copy(args_, arguments); }
    ~Scanner() { va_end(args_); }

    int Run(const char* format) {
        // An empty or finished file returns -1 before any of the format is looked at.
        if (in_.AtEnd()) return -1;
        const char* p = format;
        // The loop also stops as soon as the file ends, so format parts after the last byte are
        // never tried.
        while (*p && !in_.AtEnd()) {
            if (IsBlank(static_cast<unsigned char>(*p))) {
                while (IsBlank(static_cast<unsigned char>(*p)))
                    ++p;
                // One run of format blanks, however long, skips every input blank up to the next
                // other byte.
                int ended = 0;
                SkipDataFileBlanks(in_.file, &ended);
                if (ended) break;
            } else if (p[0] == '%' && p[1] == '%') {
                MatchLiteral("%", 1);
                p += 2;
            } else if (*p == '%') {
                Spec spec;
                p = ParseSpec(p + 1, &spec);
                // A format ending inside a directive, an explicit width of 0 as in "%0d", or a
                // failed conversion ends the scan with what has been stored so far.
                if (!p || (spec.hasWidth && spec.width == 0)) break;
                if (spec.letter == '[') {
                    p = ScanSetConversion(p, spec);
                    if (!p) break;
                } else if (!Convert(spec)) {
                    break;
                }
            } else {
                // A literal run stops before a blank or '%', so each run is matched on its own; a
                // mismatch does not stop the scan, which goes on with the next format part.
                const char* start = p;
                while (*p && !IsBlank(static_cast<unsigned char>(*p)) && *p != '%')
                    ++p;
                MatchLiteral(start, static_cast<int>(p - start));
            }
        }
        // -1 only when nothing was stored and the file has ended; a scan that stopped early with
        // bytes left returns 0.
        return (count_ == 0 && in_.AtEnd()) ? -1 : count_;
    }

private:
    // Compares the run with the next bytes; the first differing byte stays consumed.
    void MatchLiteral(const char* run, int length) {
        for (int i = 0; i < length; ++i) {
            int c = in_.Next();
            if (c < 0 || c != static_cast<unsigned char>(run[i])) return;
        }
    }

    // Skips blanks before a conversion; false when the file ended.
    bool SkipBlanks() {
        int ended = 0;
        SkipDataFileBlanks(in_.file, &ended);
        return !ended;
    }

    // A suppressed directive ("%*d") neither counts nor pulls an argument, so the argument list
    // lines up with stored directives only.
    void* TakeTarget(const Spec& spec) {
        if (!spec.store) return nullptr;
        ++count_;
        return va_arg(args_, void*);
    }

    bool Convert(const Spec& spec) {
        // Letters are compared lower-cased, so D, U, O, X, I, F and G act like their lower-case
        // forms; any other letter, 'e' included, ends the scan.
        switch (Lower(spec.letter)) {
            case 'd':
            case 'u':
                return Integer(spec, 10);
            case 'o':
                return Integer(spec, 8);
            case 'x':
                return Integer(spec, 16);
            case 'i':
                return Integer(spec, 0);
            case 'f':
            case 'g':
                return Floating(spec);
            case 'c':
                return Characters(spec);
            case 's':
                return Word(spec);
            default:
                return false;
        }
    }

    // Base 0 chooses by the first digits as %i does.
    bool Integer(const Spec& spec, int base) {
        // 'u' is read exactly as 'd', sign included. A width of 1 spent on the '-' fails the
        // conversion with the sign already consumed.
        if (!SkipBlanks()) return false;
        int width = spec.width;
        int c = in_.Next();
        bool negative = false;
        if (c == '-') {
            negative = true;
            if (--width == 0) return false;
            c = in_.Next();
        }
        std::uint64_t value = 0;
        int digits = 0;
        // Base 0: "0x1F" reads '0', sees 'x', switches to base 16 and restarts the digit count,
        // giving 31; "017" keeps the '0' as one digit and reads base 8, giving 15; a lone "0" is a
        // valid octal zero.
        if (base == 0) {
            base = 10;
            if (c == '0') {
                digits = 1;
                --width;
                c = width > 0 ? in_.Next() : -2;
                if (c == 'x' || c == 'X') {
                    base = 16;
                    digits = 0;
                    --width;
                    c = width > 0 ? in_.Next() : -2;
                } else {
                    base = 8;
                }
            }
        }
        // For "%3d" on "12345": digits 1, 2 and 3 use up the width, c becomes -2 without reading
        // '4', and 123 is stored. When the digit cap stops the loop, the next digit is stepped
        // back and stays in the file.
        while (c >= 0 && width > 0 && DigitValue(c) < base && digits < kDigitLimit) {
            value = value * static_cast<unsigned>(base) + static_cast<unsigned>(DigitValue(c));
            ++digits;
            c = --width > 0 ? in_.Next() : -2;
        }
        // -1: the file ended; -2: the width ended, nothing was read too far.
        if (c >= 0) in_.StepBack();
        if (digits == 0) return false;
        // Negation is two's complement on the 64-bit value; short and int targets then keep its
        // low bits.
        if (negative) value = ~value + 1;
        void* target = TakeTarget(spec);
        if (!target) return true;
        if (spec.longInt) {
            *static_cast<long long*>(target) = static_cast<long long>(value);
        } else if (spec.shortInt) {
            *static_cast<short*>(target) = static_cast<short>(value);
        } else {
            *static_cast<int*>(target) = static_cast<int>(value);
        }
        return true;
    }

    bool Floating(const Spec& spec) {
        if (!SkipBlanks()) return false;
        int width = spec.width;
        enum { Whole, Fraction, ExponentSign, Exponent } part = Whole;
        int wholeDigits = 0, fractionDigits = 0, exponentDigits = 0;
        double whole = 0, fraction = 0, weight = 0.1;
        int exponent = 0;
        bool negative = false, negativeExponent = false, seenDot = false;
        int c = in_.Next();
        if (c == '-') {
            negative = true;
            --width;
            c = width > 0 ? in_.Next() : -2;
        }
        // "-1.5e2" gives whole 1, fraction 0.5, exponent 2, scale 100 and value -150. Exponent
        // digits may follow 'e' without a sign, and an 'e' with no digits after it leaves the
        // exponent 0 but stays consumed.
        for (; c >= 0 && width > 0; c = --width > 0 ? in_.Next() : -2) {
            int digit = (c >= '0' && c <= '9') ? c - '0' : -1;
            if (part == Whole && digit >= 0 && wholeDigits < kDigitLimit) {
                whole = whole * 10 + digit;
                ++wholeDigits;
            } else if (part == Whole && c == '.' && !seenDot) {
                seenDot = true;
                part = Fraction;
            } else if (part == Fraction && digit >= 0 && fractionDigits < kDigitLimit) {
                fraction += digit * weight;
                weight *= 0.1;
                ++fractionDigits;
            } else if ((part == Whole || part == Fraction) && (c == 'e' || c == 'E')) {
                part = ExponentSign;
            } else if (part == ExponentSign && (c == '+' || c == '-')) {
                negativeExponent = c == '-';
                part = Exponent;
            } else if ((part == ExponentSign || part == Exponent) && digit >= 0 &&
                       exponentDigits < kDigitLimit) {
                if (exponent < kExponentLimit) exponent = exponent * 10 + digit;
                ++exponentDigits;
                part = Exponent;
            } else {
                break;
            }
        }
        if (c >= 0) in_.StepBack();
        // A sign, dot or exponent without any mantissa digits fails the conversion; the bytes
        // already read stay consumed.
        if (wholeDigits == 0 && fractionDigits == 0) return false;
        double scale = 1;
        for (int i = 0; i < exponent && i < kExponentLimit; ++i) {
            scale *= negativeExponent ? 0.1 : 10;
        }
        double value = (whole + fraction) * scale;
        if (negative) value = -value;
        void* target = TakeTarget(spec);
        if (!target) return true;
        // 'l' or 'H' stores a double; otherwise the value is narrowed to float.
        if (spec.wideFloat) {
            *static_cast<double*>(target) = value;
        } else {
            *static_cast<float*>(target) = static_cast<float>(value);
        }
        return true;
    }

    // Stores the bytes, or for the upper-case letter their wide characters.
    void StoreText(const Spec& spec, const char* text, int length) {
        // 'C' and 'S' convert through the engine's code page into at most kWideLimit wide
        // characters, and an empty value stores only the terminator; every other letter copies the
        // bytes and adds a '\0'.
        void* target = TakeTarget(spec);
        if (!target) return;
        if (spec.letter != 'C' && spec.letter != 'S') {
            std::memcpy(target, text, length);
            static_cast<char*>(target)[length] = '\0';
            return;
        }
        auto* wide = static_cast<WCHAR*>(target);
        int units = length ? MultiByteToWideChar(static_cast<UINT>(EngineCodePage()), 0, text,
                                                 length, wide, kWideLimit)
                           : 0;
        wide[units] = 0;
    }

    bool Characters(const Spec& spec) {
        // %c does not skip blanks and defaults to one byte; a width asks for that many, capped at
        // kTextLimit. Fewer bytes at the file's end are still stored and counted, even none.
        int want = spec.hasWidth ? spec.width : 1;
        if (want > kTextLimit) want = kTextLimit;
        char text[kTextLimit + 1];
        int length = 0;
        while (length < want) {
            int c = in_.Next();
            if (c < 0) break;
            text[length++] = static_cast<char>(c);
        }
        StoreText(spec, text, length);
        return true;
    }

    bool Word(const Spec& spec) {
        // Stops before a blank (stepped back so the next format part sees it) or at the limit; a
        // lead byte takes its trail byte along only when there is room, otherwise the trail stays
        // in the file.
        if (!SkipBlanks()) return false;
        int limit = spec.width < kTextLimit ? spec.width : kTextLimit;
        char text[kTextLimit + 1];
        int length = 0;
        while (length < limit) {
            int c = in_.Next();
            if (c < 0) break;
            if (IsBlank(c)) {
                in_.StepBack();
                break;
            }
            text[length++] = static_cast<char>(c);
            if (IsLead(c, EngineCharset()) && length < limit) {
                int trail = in_.Next();
                if (trail < 0) break;
                text[length++] = static_cast<char>(trail);
            }
        }
        StoreText(spec, text, length);
        return true;
    }

    // The set of a %[ conversion: single bytes and two-byte characters.
    struct ScanSet {
        // Single bytes index a 256-entry table; two-byte characters are kept as lead<<8|trail
        // pairs, at most 512, searched in order. Has flips its answer for a negated set.
        bool bytes[256] = {};
        std::uint16_t pairs[512];
        int pairCount = 0;
        bool negated = false;

        bool Has(int c, int trail) const {
            bool in = false;
            if (trail < 0) {
                in = bytes[c];
            } else {
                std::uint16_t pair = static_cast<std::uint16_t>((c << 8) | trail);
                for (int i = 0; i < pairCount && !in; ++i)
                    in = pairs[i] == pair;
            }
            return in != negated;
        }
    };

    // Parses the set behind "[" up to "]"; null when the format ends inside it.
    static const char* ParseSet(const char* p, ScanSet* set) {
        if (*p == '^') {
            set->negated = true;
            ++p;
        }
        // For "^a-c]": negated, 'a' added, then "-c" adds 'a' through 'c'; a reversed range such
        // as "z-a" is swapped. '-' is literal when first, last, right after a range (so "a-c-e"
        // adds '-' and 'e'), after a two-byte character, or before a lead byte.
        bool first = true, afterRange = false;
        int previous = -1;
        while (*p != ']' || first) {
            if (*p == '\0') return nullptr;
            if (*p == ']') break;  // a "]" first ends the set at once
            if (IsDoubleByteLead(p, EngineCharset()) && p[1]) {
                // Pairs past the 512th are dropped, but their two bytes are still stepped over.
                if (set->pairCount < 512) {
                    set->pairs[set->pairCount++] = static_cast<std::uint16_t>(
                        (static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]));
                }
                p += 2;
                previous = -1;
            } else if (*p == '-' && !first && previous >= 0 && !afterRange && p[1] != ']' &&
                       p[1] != '\0' && !IsDoubleByteLead(p + 1, EngineCharset())) {
                int to = static_cast<unsigned char>(p[1]);
                int low = previous < to ? previous : to, high = previous < to ? to : previous;
                for (int c = low; c <= high; ++c)
                    set->bytes[c] = true;
                p += 2;
                afterRange = true;
                first = false;
                continue;
            } else {
                previous = static_cast<unsigned char>(*p);
                set->bytes[previous] = true;
                ++p;
            }
            first = false;
            afterRange = false;
        }
        return p + 1;
    }

    const char* ScanSetConversion(const char* p, const Spec& spec) {
        ScanSet set;
        p = ParseSet(p, &set);
        // A size prefix on %[ ends the scan. Unlike %c, the set conversion skips blanks first.
        if (!p || spec.hasPrefix) return nullptr;
        if (!SkipBlanks()) return nullptr;
        int limit = spec.width < kTextLimit ? spec.width : kTextLimit;
        char text[kTextLimit + 1];
        int length = 0;
        // The limit counts bytes: a character outside the set, or a two-byte one that would pass
        // the limit, is stepped back whole (one or two bytes) and ends the value; a lead byte at
        // the file's end is put back alone.
        while (length < limit) {
            int c = in_.Next();
            if (c < 0) break;
            int trail = -1;
            if (IsLead(c, EngineCharset())) {
                trail = in_.Next();
                if (trail < 0) {
                    in_.StepBack();
                    break;
                }
            }
            int size = trail < 0 ? 1 : 2;
            if (!set.Has(c, trail) || length + size > limit) {
                in_.StepBack(size);
                break;
            }
            text[length++] = static_cast<char>(c);
            if (trail >= 0) text[length++] = static_cast<char>(trail);
        }
        // The copy with letter 'c' makes StoreText always write narrow bytes for a set.
        Spec bytes = spec;
        bytes.letter = 'c';
        StoreText(bytes, text, length);
        return p;
    }

    ByteSource in_;
    va_list args_;
    int count_ = 0;
};

}  // namespace

// Reads until a non-blank byte, which is stepped back so the next read sees it; when the file ends
// nothing is stepped back.
int SkipDataFileBlanks(DataFileHandle file, int* endFlag) {
    if (endFlag) *endFlag = 0;
    ByteSource in{file};
    for (;;) {
        int c = in.Next();
        if (c < 0) {
            if (endFlag) *endFlag = 1;
            return 0;
        }
        if (!IsBlank(c)) {
            in.StepBack();
            return 0;
        }
    }
}

int ScanDataFileArgs(DataFileHandle file, const char* format, va_list arguments) {
    // A null format stores nothing and returns 0 without touching the file.
    if (!format) return 0;
    Scanner scanner(file, arguments);
    return scanner.Run(format);
}

int ScanDataFile(DataFileHandle file, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int result = ScanDataFileArgs(file, format, arguments);
    va_end(arguments);
    return result;
}
