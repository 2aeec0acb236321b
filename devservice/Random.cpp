/*
 * Draws texts of a requested length from fixed alphabets, each character picked uniformly with the
 * system's random device.
 */
#include "devservice/Random.h"

#include <random>
#include <string_view>

namespace pandrel::devservice {
namespace {

// Each thread keeps its own random_device. The alphabet must not be empty, since size() - 1 is the
// upper bound of the pick.
std::string draw(std::string_view alphabet, std::size_t length) {
    thread_local std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text(length, ' ');
    for (char& c : text)
        c = alphabet[pick(device)];
    return text;
}

} // namespace

std::string Random::hex(std::size_t length) {
    return draw("0123456789abcdef", length);
}

std::string Random::digits(std::size_t length) {
    return draw("0123456789", length);
}

std::string Random::slug(std::size_t length) {
    return draw("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789", length);
}

} // namespace pandrel::devservice
