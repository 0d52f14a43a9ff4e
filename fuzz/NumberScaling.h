#pragma once

// A mutation of the targets whose input reaches the object: one number of the input scaled (times
// or divided by 2, 10 or 1,000), so that counts climb to the bounds in a few steps. libFuzzer's
// own mutations change a decimal number in place (never a digit more) and move a binary one by
// at most 10, so a count of 2 in a seed stays small; with the input's cost as its feature
// (FuzzedObject), each step that costs more is kept and the next one scales it again. One
// mutation in four scales a number, the others are libFuzzer's.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace fuzz_check
{
class NumberScaling
{
public:
    /** The mutation of a text (a preset file, an "initwith" text): a decimal number scaled. */
    static size_t MutateText(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
    {
        std::minstd_rand random(seed);
        std::vector<std::pair<size_t, size_t>> numbers; // where each run of digits starts, and ends
        for (size_t i = 0; i < size;)
        {
            if (!isDigit(data[i]))
            {
                ++i;
                continue;
            }
            const size_t start = i;
            while (i < size && isDigit(data[i]))
                ++i;
            numbers.emplace_back(start, i);
        }
        if (numbers.empty() || random() % 4 != 0)
            return LLVMFuzzerMutate(data, size, maxSize);
        const auto [start, end] = numbers[random() % numbers.size()];
        uint64_t value = 0;
        for (size_t i = start; i < end && i < start + 18; ++i)
            value = value * 10 + (data[i] - '0');
        const std::string text = std::to_string(scaled(value, random));
        if (size - (end - start) + text.size() > maxSize)
            return LLVMFuzzerMutate(data, size, maxSize);
        std::memmove(data + start + text.size(), data + end, size - end);
        std::memcpy(data + start, text.data(), text.size());
        return size - (end - start) + text.size();
    }

    /** The mutation of a binary OSC packet: a 32-bit integer argument of one of its messages
        scaled (the packet read as far as it goes). */
    static size_t MutatePacket(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
    {
        std::minstd_rand random(seed);
        std::vector<size_t> integers; // where each 'i' argument starts
        findIntegers(data, size, 0, integers);
        if (integers.empty() || random() % 4 != 0)
            return LLVMFuzzerMutate(data, size, maxSize);
        uint8_t* const at = data + integers[random() % integers.size()];
        const uint32_t bits = static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16
                              | static_cast<uint32_t>(at[2]) << 8 | static_cast<uint32_t>(at[3]);
        const auto value = static_cast<uint32_t>(scaled(bits, random));
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
        return size;
    }

private:
    static bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

    static uint64_t scaled(uint64_t value, std::minstd_rand& random)
    {
        static const uint64_t factors[] = {2, 10, 1000};
        const uint64_t factor = factors[random() % 3];
        if (random() % 4 == 0)
            return value / factor;
        const uint64_t from = value == 0 ? 1 : value;
        return from > UINT64_MAX / factor ? from : from * factor;
    }

    /** The end of the 0-terminated, 4-byte padded string at offset, or size. */
    static size_t paddedStringEnd(const uint8_t* data, size_t size, size_t offset)
    {
        const void* zero = offset < size ? std::memchr(data + offset, 0, size - offset) : nullptr;
        if (zero == nullptr)
            return size;
        const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) + 1;
        return (end + 3) / 4 * 4;
    }

    static void findIntegers(const uint8_t* data, size_t size, int depth, std::vector<size_t>& integers,
                             size_t base = 0)
    {
        if (depth > 8)
            return;
        if (size >= 16 && std::memcmp(data, "#bundle", 8) == 0)
        {
            for (size_t at = 16; at + 4 <= size;)
            {
                const size_t element = static_cast<size_t>(data[at]) << 24 | static_cast<size_t>(data[at + 1]) << 16
                                       | static_cast<size_t>(data[at + 2]) << 8 | static_cast<size_t>(data[at + 3]);
                at += 4;
                if (element > size - at)
                    return;
                findIntegers(data + at, element, depth + 1, integers, base + at);
                at += element;
            }
            return;
        }
        const size_t tags = paddedStringEnd(data, size, 0);
        if (tags >= size || data[tags] != ',')
            return;
        size_t argument = paddedStringEnd(data, size, tags);
        for (size_t t = tags + 1; t < size && data[t] != 0 && argument < size; ++t)
        {
            switch (data[t])
            {
            case 'i':
                if (argument + 4 <= size)
                    integers.push_back(base + argument);
                argument += 4;
                break;
            case 'f':
            case 'r':
            case 'c':
            case 'm':
                argument += 4;
                break;
            case 'h':
            case 'd':
            case 't':
                argument += 8;
                break;
            case 's':
            case 'S':
                argument = paddedStringEnd(data, size, argument);
                break;
            case 'b':
            {
                if (argument + 4 > size)
                    return;
                const size_t blob = static_cast<size_t>(data[argument]) << 24 | static_cast<size_t>(data[argument + 1]) << 16
                                    | static_cast<size_t>(data[argument + 2]) << 8 | static_cast<size_t>(data[argument + 3]);
                argument += 4 + (blob + 3) / 4 * 4;
                break;
            }
            default:
                break;
            }
        }
    }
};
} // namespace fuzz_check
