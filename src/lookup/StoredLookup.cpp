#include "StoredLookup.h"

#include "format/BinaryBody.h"
#include "base/Crc32c.h"
#include "format/DeferredSections.h"
#include "format/IPv6Section.h"

#include <algorithm>
#include <cstring>

namespace {

// The records of a family are searched for the last one that starts at or below the address: in
// ascending order without overlaps, only that one can hold it.
template <typename TStart, typename TAddress>
int64_t LastStartAtMost(uint32_t count, TStart startOf, TAddress address) {
    int64_t lo = 0;
    int64_t hi = static_cast<int64_t>(count) - 1;
    int64_t found = -1;
    while (lo <= hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (startOf(static_cast<uint32_t>(mid)) <= address) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return found;
}

// Records are digested and checked this many at a time, so that the check reads them from the cache.
constexpr uint32_t CheckBatch = 2048;

// The first 64 bits of an IPv6 record's address, and the last 64.
inline uint64_t BigEndian64At(const unsigned char* p) {
    uint64_t value;
    std::memcpy(&value, p, 8);
    return __builtin_bswap64(value);
}

} // namespace

TStoredLookup::TStoredLookup(const TIPv4Database& database) : FDatabase(database) {}

TStoredLookup::~TStoredLookup() = default;

bool TStoredLookup::HasIPv4() {
    if (FIPv4.State == TState::Unchecked)
        FIPv4.State = CheckIPv4() ? TState::Sound : TState::Refused;
    if (FIPv4.State != TState::Sound)
        FIPv4.Bytes = {};
    return FIPv4.State == TState::Sound;
}

bool TStoredLookup::HasIPv6() {
    if (FIPv6.State == TState::Unchecked)
        FIPv6.State = CheckIPv6() ? TState::Sound : TState::Refused;
    if (FIPv6.State != TState::Sound)
        FIPv6.Bytes = {};
    return FIPv6.State == TState::Sound;
}

bool TStoredLookup::Read(int64_t offset, size_t length, TLargeBuffer& bytes) const {
    const TDeferredSections* deferred = FDatabase.DeferredSections();
    if (deferred == nullptr || !deferred->File)
        return false;
    TFileStream& file = *deferred->File;
    if (file.Seek(offset, TSeekOrigin::Beginning) != offset)
        return false;
    bytes = TLargeBuffer(length);
    for (size_t done = 0; done < length;) {
        const auto part = static_cast<int32_t>(std::min<size_t>(length - done, size_t{1} << 30));
        if (file.Read(bytes.data() + done, part) != part)
            return false;
        done += static_cast<size_t>(part);
    }
    return true;
}

bool TStoredLookup::MatchesPart(int64_t offset, size_t length, uint32_t crc) const {
    const std::optional<TIntegritySection>& integrity = FDatabase.DeferredSections()->Integrity;
    if (!integrity)
        return true;
    try {
        integrity->CheckPart(offset, offset + static_cast<int64_t>(length), crc);
    } catch (const EDamagedBody&) {
        return false;
    }
    return true;
}

void TStoredLookup::KnowCodes() {
    if (FCountryCodes)
        return;
    FCountryCodes = std::make_unique<std::bitset<65536>>();
    FCenterCodes = std::make_unique<std::bitset<65536>>();
    for (int i = 0; i < FDatabase.CountryCount(); ++i)
        FCountryCodes->set(FDatabase.GetCountry(i).Code);
    for (int i = 0; i < FDatabase.CenterCount(); ++i)
        FCenterCodes->set(FDatabase.GetCenter(i).Code);
}

bool TStoredLookup::CheckIPv4() {
    const TDeferredSections* deferred = FDatabase.DeferredSections();
    if (deferred == nullptr || deferred->IPv4Offset < 0 || deferred->IPv4Count <= 0)
        return false;
    const auto count = static_cast<uint32_t>(deferred->IPv4Count);
    const size_t length = size_t{count} * BlockRecordSize;
    TLargeBuffer bytes;
    if (!Read(deferred->IPv4Offset, length, bytes))
        return false;
    const unsigned char* records = bytes.data();
    KnowCodes();
    const std::bitset<65536>& countries = *FCountryCodes;
    const std::bitset<65536>& centers = *FCenterCodes;
    uint64_t previousEnd = 0; // one past the last address of the record before
    uint32_t crc = 0;
    for (uint32_t from = 0; from < count; from += CheckBatch) {
        const uint32_t to = std::min(count, from + CheckBatch);
        crc = Crc32c(records + size_t{from} * BlockRecordSize, size_t{to - from} * BlockRecordSize, crc);
        for (uint32_t i = from; i < to; ++i) {
            const unsigned char* record = records + size_t{i} * BlockRecordSize;
            const uint32_t start = Little32(record);
            if (start < previousEnd)
                return false;
            previousEnd = uint64_t{start} + Little32(record + 4);
            if (!countries.test(Little16(record + 12)) || !centers.test(Little16(record + 14)))
                return false;
        }
    }
    if (!MatchesPart(deferred->IPv4Offset, length, crc))
        return false;
    FIPv4.Bytes = std::move(bytes);
    FIPv4.Records = records;
    FIPv4.Count = count;
    return true;
}

bool TStoredLookup::CheckIPv6() {
    const TDeferredSections* deferred = FDatabase.DeferredSections();
    if (deferred == nullptr || deferred->IPv6Offset < 0)
        return false;
    // Only a section that fills the rest of the body is searched here: marker, count and records.
    const int64_t offset = deferred->IPv6Offset;
    const int64_t available = deferred->End - offset;
    constexpr int64_t Head = static_cast<int64_t>(IPv6SectionMarker.size()) + 4;
    if (available <= Head || (available - Head) % IPv6RecordSize != 0 ||
        (available - Head) / IPv6RecordSize > MaxListSize)
        return false;
    TLargeBuffer section;
    if (!Read(offset, static_cast<size_t>(available), section))
        return false;
    const unsigned char* bytes = section.data();
    if (std::memcmp(bytes, IPv6SectionMarker.data(), IPv6SectionMarker.size()) != 0)
        return false;
    const uint32_t count = Little32(bytes + IPv6SectionMarker.size());
    if (int64_t{count} != (available - Head) / IPv6RecordSize)
        return false;
    KnowCodes();
    const std::bitset<65536>& countries = *FCountryCodes;
    const std::bitset<65536>& centers = *FCenterCodes;
    const unsigned char* records = bytes + Head;
    uint32_t crc = Crc32c(bytes, static_cast<size_t>(Head));
    TIPv6 previousLast;
    for (uint32_t from = 0; from < count; from += CheckBatch) {
        const uint32_t to = std::min(count, from + CheckBatch);
        crc = Crc32c(records + size_t{from} * IPv6RecordSize, size_t{to - from} * IPv6RecordSize, crc);
        for (uint32_t i = from; i < to; ++i) {
            const unsigned char* record = records + size_t{i} * IPv6RecordSize;
            const TIPv6 first{BigEndian64At(record), BigEndian64At(record + 8)};
            const int length = record[16];
            if (length > 128 || !IsPrefixStart(first, length))
                return false;
            if (i > 0 && !(previousLast < first))
                return false;
            previousLast = PrefixLast(first, length);
            if (!countries.test(Little16(record + 21)) || !centers.test(Little16(record + 23)))
                return false;
        }
    }
    if (!MatchesPart(offset, static_cast<size_t>(available), crc))
        return false;
    FIPv6.Bytes = std::move(section);
    FIPv6.Records = records;
    FIPv6.Count = count;
    return true;
}

const TIPv4Block* TStoredLookup::SettleIPv4(TIPv4 address, TIPv4Block& block) const {
    const unsigned char* records = FIPv4.Records;
    const int64_t at = LastStartAtMost(
        FIPv4.Count, [records](uint32_t i) { return Little32(records + size_t{i} * BlockRecordSize); }, address);
    if (at < 0)
        return nullptr;
    DecodeBlockRecord(records + static_cast<size_t>(at) * BlockRecordSize, block);
    if (address - block.StartIP >= block.Count)
        return nullptr;
    // Every code was found when the section was checked.
    block.Country = &FDatabase.GetCountry(FDatabase.FindCountry(block.Code));
    block.Center = &FDatabase.GetCenter(FDatabase.FindCenter(block.NIC));
    return &block;
}

const TIPv6Segment* TStoredLookup::SettleIPv6(TIPv6 address, TIPv6Segment& segment) const {
    const unsigned char* records = FIPv6.Records;
    const int64_t at = LastStartAtMost(
        FIPv6.Count,
        [records](uint32_t i) {
            const unsigned char* record = records + size_t{i} * IPv6RecordSize;
            return TIPv6{BigEndian64At(record), BigEndian64At(record + 8)};
        },
        address);
    if (at < 0)
        return nullptr;
    DecodeIPv6Record(records + static_cast<size_t>(at) * IPv6RecordSize, segment);
    if (!segment.Contains(address))
        return nullptr;
    segment.Country = &FDatabase.GetCountry(FDatabase.FindCountry(segment.Code));
    segment.Center = &FDatabase.GetCenter(FDatabase.FindCenter(segment.NIC));
    return &segment;
}

void TStoredLookup::FindMany(const TIPv4* addresses, const TIPv4Block** found, size_t count) {
    if (FFound.size() < count)
        FFound.resize(count);
    for (size_t i = 0; i < count; ++i)
        found[i] = SettleIPv4(addresses[i], FFound[i]);
}

void TStoredLookup::FindMany(const TIPv6* addresses, const TIPv6Segment** found, size_t count) {
    if (FFound6.size() < count)
        FFound6.resize(count);
    for (size_t i = 0; i < count; ++i)
        found[i] = SettleIPv6(addresses[i], FFound6[i]);
}

const TIPv4Block* TStoredLookup::Find(TIPv4 address) { return SettleIPv4(address, FSingle); }

const TIPv6Segment* TStoredLookup::Find(TIPv6 address) { return SettleIPv6(address, FSingle6); }
