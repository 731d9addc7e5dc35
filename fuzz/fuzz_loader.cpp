// The whole game data loader over hostile bytes: the container search and check, the
// settings block and body, and the resource stream with every section; and the bytes as one
// compressed stream, through the fast inflater and the plain one, which must agree.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/stream.h"
#include "fuzz/fuzz_check.h"
#include "world/container.h"
#include "world/game_data.h"

using namespace kestrin;

namespace {

// The inflated bytes, or nothing when the stream was refused.
bool InflateOneWay(bool fast, std::span<const uint8_t> packed, size_t limit, std::vector<uint8_t>& out) {
    CInflater inflater;
    try {
        const std::span<const uint8_t> bytes = fast ? inflater.Inflate(packed, limit) : inflater.InflateReference(packed, limit);
        out.assign(bytes.begin(), bytes.end());
        return true;
    } catch (const StreamError&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> input(data, data + size);
    {
        // The first byte picks a limit; zlib's header needs its own bytes to mean anything.
        const size_t limit = size > 0 ? size_t(data[0]) << 8 : 0;
        const std::span<const uint8_t> packed(data + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
        std::vector<uint8_t> a, b;
        const bool aGood = InflateOneWay(true, packed, limit, a), bGood = InflateOneWay(false, packed, limit, b);
        kestrin::fuzz::Check(aGood == bGood && a == b);
    }
    {
        // As a file: mostly stops at the marker or the checksum.
        GameData game;
        (void)LoadGameData(input, 0, game);
    }
    {
        // As a body behind a valid container, so mutations reach the settings and sections.
        StreamRandom random(1);
        GameData game;
        (void)LoadGameData(WriteContainer(input, random), 0, game);
    }
    {
        // As a resource stream on its own.
        CStream stream(std::move(input));
        GameData game;
        std::string message;
        try {
            (void)ReadResourceStream(stream, game, {}, message);
        } catch (const StreamError&) {
        }
    }
    return 0;
}
