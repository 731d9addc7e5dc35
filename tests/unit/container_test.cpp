/*
 * Checks the container format's helpers: the CRC routine against its table-driven twin and a known
 * check value, the multiply-with-carry random step, writing and then opening a container that sits
 * at some offset inside a larger image, telling each failure status apart, skipping a chance
 * marker match, and finding where an ELF image ends in this test's own executable. OpenContainer
 * takes the offset to start searching from. As these tests show, it decodes the image in place and
 * puts a decoy's bytes back when an attempt fails.
 */
#include <gtest/gtest.h>

#include "base/file_io.h"
#include "world/container.h"

using namespace kestrin;

TEST(Container, CrcIsTheInvertedStandardValue) {
    const char* text = "123456789";
    // The standard CRC-32 check value of "123456789" is 0xCBF43926, so CalcCRC returns it without
    // the final inversion. With no bytes it returns the starting value 0xFFFFFFFF. Lengths 1, 7,
    // 999 and 1000 are compared against the table routine.
    EXPECT_EQ(CalcCRC(reinterpret_cast<const uint8_t*>(text), 9), ~0xCBF43926u);
    EXPECT_EQ(CalcCRC(nullptr, 0), 0xFFFFFFFFu);
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * i + 3);
    for (size_t n : {1u, 7u, 999u, 1000u}) EXPECT_EQ(CalcCRC(bytes.data(), n), CalcCRCTable(bytes.data(), n)) << n;
}

TEST(Container, LocalRandomSequence) {
    uint32_t z = 1, w = 1;
    // From z = w = 1, z becomes 36969*1 + 0 and w becomes 18000*1 + 0. The result puts z in the
    // high half and the low 16 bits of w in the low half.
    EXPECT_EQ(LocalRandom(z, w), (36969u << 16) + 18000u);
    EXPECT_EQ(z, 36969u);
    EXPECT_EQ(w, 18000u);
    z = 0xFFFFFFFFu, w = 0xFFFFFFFFu;
    uint32_t r = LocalRandom(z, w);
    // With all bits set, each high half (0xFFFF) is added as the carry to its low half times the
    // multiplier.
    EXPECT_EQ(z, 36969u * 0xFFFFu + 0xFFFFu);
    EXPECT_EQ(w, 18000u * 0xFFFFu + 0xFFFFu);
    EXPECT_EQ(r, (z << 16) + (w & 0xFFFFu));
}

namespace {
std::vector<uint8_t> Body(size_t n) {
    std::vector<uint8_t> body(n);
    for (size_t i = 0; i < n; ++i) body[i] = static_cast<uint8_t>(i * 31 + 7);
    return body;
}
} // namespace

TEST(Container, WrittenContainerOpensAtAnyOffset) {
    StreamRandom random(3);
    for (size_t n : {0u, 3u, 300u, 4096u}) {
        std::vector<uint8_t> body = Body(n);
        std::vector<uint8_t> image(100, 0xAA);  // something in front, as an executable has
        std::vector<uint8_t> container = WriteContainer(body, random);
        image.insert(image.end(), container.begin(), container.end());
        // For bodies over 300 bytes, the last 40 written bytes differ from the body's last 40, so
        // the body is not stored as plain bytes.
        if (n > 300) {
            EXPECT_NE(std::vector<uint8_t>(image.end() - 40, image.end()),
                      std::vector<uint8_t>(body.end() - 40, body.end()));
        }
        ContainerResult r = OpenContainer(image, 0);
        ASSERT_EQ(r.status, ContainerStatus::Ok) << n;
        // The marker is found just past the 100 filler bytes. After opening, the image from offset
        // 120 to the end holds the plain body, so the decoding happens in place.
        EXPECT_EQ(r.marker, 100u);
        EXPECT_EQ(r.bodyOffset, 116u);
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + 120, image.end()), body) << n;
    }
}

TEST(Container, FailuresAreTellingApart) {
    StreamRandom random(5);
    std::vector<uint8_t> good = WriteContainer(Body(500), random);

    std::vector<uint8_t> none(good.begin() + 8, good.end());  // marker gone
    EXPECT_EQ(OpenContainer(none, 0).status, ContainerStatus::NotFound);

    std::vector<uint8_t> flipped = good;
    flipped[300] ^= 0x40;
    EXPECT_EQ(OpenContainer(flipped, 0).status, ContainerStatus::ChecksumMismatch);

    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    EXPECT_EQ(OpenContainer(cut, 0).status, ContainerStatus::ChecksumMismatch);

    std::vector<uint8_t> header(good.begin(), good.begin() + 12);
    EXPECT_EQ(OpenContainer(header, 0).status, ContainerStatus::ChecksumMismatch);

    std::vector<uint8_t> version = good;
    version[16] ^= 1;  // outside the checksum, so only the version check sees it
    EXPECT_EQ(OpenContainer(version, 0).status, ContainerStatus::WrongVersion);

    // The search starts where it is told to.
    std::vector<uint8_t> again = good;
    EXPECT_EQ(OpenContainer(again, 1).status, ContainerStatus::NotFound);
}

TEST(Container, AChanceMarkerBeforeTheRealOneIsSkipped) {
    StreamRandom random(9);
    std::vector<uint8_t> body = Body(200);
    std::vector<uint8_t> container = WriteContainer(body, random);
    // Bytes that match the marker pattern but hold no valid container.
    std::vector<uint8_t> image = {0x11, 0x00, 0x22, 0xF7, 0x67, 0x33, 0x14, 0x44};
    image.resize(64, 0x11);
    image.insert(image.end(), container.begin(), container.end());
    std::vector<uint8_t> original = image;
    ContainerResult r = OpenContainer(image, 0);
    ASSERT_EQ(r.status, ContainerStatus::Ok);
    EXPECT_EQ(r.marker, 64u);
    // The decoy's bytes were restored after the failed attempt.
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 64, image.begin()));
}

TEST(Container, ElfImageEndOfOurOwnExecutable) {
    std::vector<uint8_t> self;
    ASSERT_TRUE(ReadWholeFile("/proc/self/exe", self));
    ASSERT_GT(self.size(), 64u);
    EXPECT_EQ(ElfImageEnd(self), self.size());
    size_t reads = 0;
    EXPECT_EQ(ElfImageEnd(self.size(),
                          [&](uint64_t offset, uint8_t* out, size_t count) {
                              ++reads;
                              return ReadFileRange("/proc/self/exe", offset, out, count);
                          }),
              self.size());
    EXPECT_LE(reads, 3u) << "only the headers are read";
    size_t size = self.size();
    self.insert(self.end(), {1, 2, 3, 4, 5});
    EXPECT_EQ(ElfImageEnd(self), size);
    EXPECT_EQ(ElfImageEnd(std::vector<uint8_t>{0x7F, 'E', 'L', 'F'}), 0u);
    EXPECT_EQ(ElfImageEnd(std::vector<uint8_t>(100, 0)), 0u);
}
