#include "DelegationStatsReader.h"

#include "TextFields.h"

#include <array>

bool IsDelegationVersion(std::string_view field) {
    if (field.empty() || field.front() < '0' || field.front() > '9')
        return false;
    for (const char c : field)
        if ((c < '0' || c > '9') && c != '.')
            return false;
    return true;
}

namespace {

// Eight digits YYYYMMDD naming a calendar date, or nothing, or zeros: 0 for no date. A date that is
// no calendar date (20141399) would be stored as is and shown as nonsense, so it is malformed.
uint32_t ParseDate(std::string_view field) {
    if (field.empty())
        return 0;
    const auto value = field.size() == 8 ? ParseDecimal(field, 99999999) : std::nullopt;
    if (!value || (*value != 0 && !IsValidDate(static_cast<uint32_t>(*value))))
        throw EBuildInputError(Format("bad date \"%.*s\": expected YYYYMMDD", static_cast<int>(field.size()),
                                      field.data()));
    return static_cast<uint32_t>(*value);
}

constexpr const char* ExpectedLine = "expected registry|cc|type|start|value|date|status";
// The sink's entry points for each family, so that one record tail serves both.
void Deliver(TRecordSink& sink, const TBuildRecord& record) { sink.AddRecord(record); }
void Deliver(TRecordSink& sink, const TBuildRecord6& record) { sink.AddRecord6(record); }
void Drop(TRecordSink& sink, TDropReason reason, const TBuildRecord& record) { sink.DropRecord(reason, record); }
void Drop(TRecordSink& sink, TDropReason reason, const TBuildRecord6& record) { sink.DropRecord6(reason, record); }

// The fields a record carries beside its addresses, whichever the family: fills them in and delivers the
// record, or drops it for its status or for naming no country.
template <typename TRecord>
void FinishRecord(TRecordSink& sink, TRecord& record, TNicCode nic, std::string_view cc, std::string_view date,
                  std::string_view status) {
    record.Date = ParseDate(date);
    record.NIC = nic;
    const auto code = ParseCountryCode(cc);
    record.Code = code.value_or(0);
    const bool allocated = EqualNoCase(status, "allocated");
    record.Assigned = EqualNoCase(status, "assigned");
    if (!allocated && !record.Assigned) {
        Drop(sink, TDropReason::Status, record);
        return;
    }
    if (!code) {
        Drop(sink, TDropReason::NoCountry, record);
        return;
    }
    if (record.Date != 0)
        sink.StateDate(record.Date);
    Deliver(sink, record);
}
} // namespace

bool LooksLikeDelegationStats(std::string_view line) {
    std::array<std::string_view, 8> fields;
    const size_t count = SplitFields(line, '|', fields);
    if (count < 6)
        return false;
    if (IsDelegationVersion(fields[0]) || fields[5] == "summary")
        return true;
    return count >= 7 && RegistryFromStatsName(fields[0]) != 0;
}

void TDelegationStatsReader::ParseLine(std::string_view line) {
    std::array<std::string_view, 8> f;
    const size_t count = SplitFields(line, '|', f);
    if (count >= 6 && IsDelegationVersion(f[0])) {
        // version|registry|serial|records|startdate|enddate|UTCoffset: the end date dates the file.
        const uint32_t date = ParseDate(f[5]);
        if (date != 0)
            FSink.StateDate(date);
        return;
    }
    if (count == 6 && f[5] == "summary")
        return;
    if (count < 7)
        throw EBuildInputError(Format("not a delegation statistics line: %s", ExpectedLine));
    const TNicCode nic = RegistryFromStatsName(f[0]);
    if (nic == 0)
        throw EBuildInputError(Format("unknown registry \"%.*s\"", static_cast<int>(f[0].size()), f[0].data()));
    if (EqualNoCase(f[2], "ipv6")) {
        ParseRecord6(nic, f[1], f[3], f[4], f[5], f[6]);
        return;
    }
    if (!EqualNoCase(f[2], "ipv4")) {
        ++FOtherRecords;
        return;
    }
    ParseRecord(nic, f[1], f[3], f[4], f[5], f[6]);
}

// An ipv6 record's value is the prefix length; the start must begin such a prefix.
void TDelegationStatsReader::ParseRecord6(TNicCode nic, std::string_view cc, std::string_view start,
                                          std::string_view value, std::string_view date, std::string_view status) {
    const auto first = StrToIPv6(start);
    if (!first)
        throw EBuildInputError(Format("bad IPv6 start address \"%.*s\"", static_cast<int>(start.size()), start.data()));
    const auto length = ParseDecimal(value, 128);
    if (!length || !IsPrefixStart(*first, static_cast<int>(*length)))
        throw EBuildInputError(Format("bad prefix length \"%.*s\" for start %.*s", static_cast<int>(value.size()),
                                      value.data(), static_cast<int>(start.size()), start.data()));
    TBuildRecord6 record;
    record.First = *first;
    record.Last = PrefixLast(*first, static_cast<int>(*length));
    FinishRecord(FSink, record, nic, cc, date, status);
}

void TDelegationStatsReader::ParseRecord(TNicCode nic, std::string_view cc, std::string_view start,
                                         std::string_view value, std::string_view date, std::string_view status) {
    const auto first = ParseDecimalQuad(start);
    if (!first)
        throw EBuildInputError(Format("bad start address \"%.*s\"", static_cast<int>(start.size()), start.data()));
    // The segment must end at 255.255.255.255 at the latest.
    const auto addresses = ParseDecimal(value, (uint64_t{1} << 32) - *first);
    if (!addresses || *addresses == 0)
        throw EBuildInputError(Format("bad address count \"%.*s\" for start %.*s", static_cast<int>(value.size()),
                                      value.data(), static_cast<int>(start.size()), start.data()));
    TBuildRecord record;
    record.First = *first;
    record.Last = static_cast<TIPv4>(*first + *addresses - 1);
    FinishRecord(FSink, record, nic, cc, date, status);
}
