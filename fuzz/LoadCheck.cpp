/*
 * Loads file contents through the database and holds the outcome against independent readings of
 * the same bytes. LoadAndCheck turns a load into a TLoadOutcome and passes it with the raw
 * contents to CheckBodyRules, which decodes the body by reference, applies CheckIntegrityRule and
 * then, for text bodies, the record count rules. CheckRecordLookups compares a load at once with a
 * deferred one, and CheckChangedBytes sends damaged copies of a matching file back through
 * LoadAndCheck. A disagreement aborts through FUZZ_CHECK, while input that the reference cannot
 * judge is passed over silently.
 */
#include "LoadCheck.h"

#include "ReferenceCompressed.h"
#include "ReferenceIntegrity.h"
#include "ReferenceText.h"

#include "address/AddressText.h"
#include "lookup/BlockIndex.h"
#include "lookup/IPv4Lookup.h"
#include "base/Exception.h"

#include <cstring>

namespace {

// Past this much decompressed output the reference gives up and the body rules go unchecked.
constexpr size_t ReferenceCap = 16u << 20;

// A body that ends with an integrity section never loads when the section is damaged or the bytes do not
// match it: a plain binary body is checked part by part, others by the digest of the whole. A body
// past its bounds may say so first when compressed, since its section is read last.
void CheckIntegrityRule(const std::string& contents, const std::string& body, const TLoadOutcome& outcome) {
    // The digests cover the header and the decompressed body, so the section is read over those
    // joined bytes and not over the stored payload. CheckBodyRules has already made sure that the
    // 16 header bytes exist.
    const TReferenceIntegrity integrity = ReferenceIntegrity(contents.substr(0, 16) + body);
    const bool plainBinary = contents[6] == '0' && std::memcmp(contents.data(), "IPBB", 4) == 0;
    // Only the digest that applies is consulted: a compressed "IPBB" body whose whole digest
    // matches returns here even if a part digest does not.
    if (!integrity.Present || (integrity.Whole && (plainBinary ? integrity.PartDigests : integrity.WholeDigest)))
        return;
    // For method '0' only the not-valid message will do; the size and record count messages are
    // accepted for compressed bodies alone. The literal "<path>" matches because LoadAndCheck has
    // already put it in place of the real path.
    FUZZ_CHECK(outcome.Failure &&
                   (*outcome.Failure == "The file <path> is not valid or unknown IPv4 database file" ||
                    (contents[6] != '0' && (IsTooLargeMessage(*outcome.Failure, "<path>") ||
                                            outcome.Failure->find(" records on its first line") != std::string::npos))),
               "a body whose integrity section is %s ended in %s",
               integrity.Whole ? "not matched" : "damaged", outcome.Failure ? outcome.Failure->c_str() : "success");
}

// The rules for the body of a file whose header is sound: a compressed payload that is not whole never
// loads, and a text body that states its record count loads only with exactly that many records.
void CheckBodyRules(const std::string &contents, const TLoadOutcome &outcome) {
    // The size test comes first, so that the header bytes read after it exist. Only "IPDB" or
    // "IPBB" followed by "10" and a method from '0' to '2' is judged further.
    if (contents.size() < 16 ||
        (std::memcmp(contents.data(), "IPDB", 4) != 0 && std::memcmp(contents.data(), "IPBB", 4) != 0) ||
        contents[4] != '1' || contents[5] != '0' || contents[6] < '0' || contents[6] > '2')
        return;
    // The reference does not work out when this error arises, so a load that ends in it is left
    // unjudged.
    if (outcome.Failure && *outcome.Failure == "Invalid argument to date encode")
        return;
    const char method = contents[6];
    const std::string_view stored = std::string_view(contents).substr(16);
    std::string body;
    if (method == '0') {
        body = std::string(stored);
    } else {
        TReferencePayload payload = ReferenceDecompress(method, stored, ReferenceCap);
        if (payload.Capped)
            return;
        // The too-large messages count as well, since a bound can be met before the damage in the
        // payload is reached.
        if (!payload.Whole) {
            FUZZ_CHECK(outcome.Failure && (*outcome.Failure ==
                                               "The file <path> is not valid or unknown IPv4 database file" ||
                                           IsTooLargeMessage(*outcome.Failure, "<path>")),
                       "a compressed body that is not whole ended in %s",
                       outcome.Failure ? outcome.Failure->c_str() : "success");
            return;
        }
        body = std::move(payload.Output);
    }
    // Stands before the "IPDB" test so that binary bodies are covered too; what follows concerns
    // text bodies.
    CheckIntegrityRule(contents, body, outcome);
    if (std::memcmp(contents.data(), "IPDB", 4) != 0)
        return;
    const TReferenceBody text = ReferenceTextBody(body);
    if (text.Outcome == TReferenceBody::MoreThanStated || text.Outcome == TReferenceBody::FewerThanStated)
        FUZZ_CHECK(outcome.Failure &&
                       *outcome.Failure == "The file <path> is not valid or unknown IPv4 database file",
                   "a text body stating %llu records and holding others ended in %s",
                   static_cast<unsigned long long>(text.Stated.value_or(0)),
                   outcome.Failure ? outcome.Failure->c_str() : "success");
    // A success is ruled out for every reference outcome but Loaded, so an unknown NIC or an
    // excessive count must not load either. Only the number of blocks is compared, because the
    // reference keeps file order while a loaded database is sorted.
    if (!outcome.Failure) {
        FUZZ_CHECK(text.Outcome == TReferenceBody::Loaded,
                   "the text body loaded where the reference ends in %d", static_cast<int>(text.Outcome));
        FUZZ_CHECK(outcome.Blocks.size() == text.Blocks.size(),
                   "the text body loaded %zu blocks, the reference has %zu", outcome.Blocks.size(),
                   text.Blocks.size());
    }
}

} // namespace

// Only Exception is taken as an ordinary end of a load; anything else thrown leaves this function.
// The memory file is declared before the database, so its path outlives every use of it.
TLoadOutcome LoadAndCheck(const std::string& contents) {
    TLoadOutcome outcome;
    TMemoryFile file(contents);
    TIPv4Database database;
    try {
        database.LoadFromFile(file.Path());
        CheckLoadedDatabase(database);
    } catch (const Exception& e) {
        FUZZ_CHECK(IsDocumentedLoadMessage(e.Message(), file.Path()), "undocumented load failure \"%s\"",
                   e.Message().c_str());
        // The path belongs to this one memory file, so it is replaced to let outcomes of separate
        // loads be compared as strings.
        std::string message = e.Message();
        const size_t at = message.find(file.Path());
        if (at != std::string::npos)
            message.replace(at, file.Path().size(), "<path>");
        outcome.Failure = message;
    }
    // Runs after a failure too, so whatever blocks the database still holds become part of the
    // outcome. The links are cleared on the copy because the database they lead into is gone once
    // this function returns.
    for (int i = 0; i < database.BlockCount(); ++i) {
        TIPv4Block block = database.GetBlock(i);
        block.Country = nullptr;
        block.Center = nullptr;
        outcome.Blocks.push_back(block);
    }
    outcome.Countries = database.CountryCount();
    outcome.Centers = database.CenterCount();
    // Must come after the blocks are copied, since the text rule compares their number.
    CheckBodyRules(contents, outcome);
    return outcome;
}

// The sizes are compared first, which keeps the index into the second list in range. Blocks are
// matched by position, so the same blocks in another order count as different.
bool SameOutcome(const TLoadOutcome& a, const TLoadOutcome& b) {
    if (a.Failure != b.Failure || a.Countries != b.Countries || a.Centers != b.Centers ||
        a.Blocks.size() != b.Blocks.size())
        return false;
    for (size_t i = 0; i < a.Blocks.size(); ++i) {
        const TIPv4Block &x = a.Blocks[i], &y = b.Blocks[i];
        if (x.StartIP != y.StartIP || x.Count != y.Count || x.Date != y.Date || x.Code != y.Code || x.NIC != y.NIC)
            return false;
    }
    return true;
}

std::string Describe(const TLoadOutcome& outcome) {
    return (outcome.Failure ? "failure \"" + *outcome.Failure + "\"" : std::string("success")) + ", " +
           std::to_string(outcome.Blocks.size()) + " blocks, " + std::to_string(outcome.Countries) + " countries, " +
           std::to_string(outcome.Centers) + " registries";
}

// Both databases read the same path, so their failure messages can be compared without replacing
// it.
void CheckRecordLookups(const std::string& contents) {
    TMemoryFile file(contents);
    TIPv4Database loaded, deferred;
    std::optional<std::string> loadFailure, lookupFailure;
    try {
        loaded.LoadFromFile(file.Path(), TLinkScope::Lookup, TIPv6Loading::Deferred);
    } catch (const Exception& e) {
        loadFailure = e.Message();
    }
    std::optional<TIPv4Lookup> lookup;
    try {
        // Building the lookup stays inside the try, because with deferred blocks a bad record may
        // show itself only there.
        deferred.LoadFromFile(file.Path(), TLinkScope::Lookup, TIPv6Loading::Deferred, TIPv4Loading::Deferred);
        lookup.emplace(deferred);
    } catch (const Exception& e) {
        lookupFailure = e.Message();
    }
    FUZZ_CHECK(loadFailure == lookupFailure, "loaded at once: %s; looked up in the records: %s",
               loadFailure.value_or("success").c_str(), lookupFailure.value_or("success").c_str());
    if (loadFailure)
        return;
    const TBlockIndex index(loaded);
    // Each block adds both of its ends and their outer neighbours: start 10 with count 5 gives 10,
    // 9, 14 and 15. At the edges of the address space the unsigned arithmetic wraps, so a block
    // starting at 0 also probes 0xFFFFFFFF.
    std::vector<TIPv4> probes = {0, 0xFFFFFFFFu};
    for (const TIPv4Block& block : loaded.Blocks())
        for (const TIPv4 a : {block.StartIP, block.StartIP - 1, block.StartIP + block.Count - 1, block.StartIP + block.Count})
            probes.push_back(a);
    std::vector<const TIPv4Block*> found(probes.size());
    // Batches hold at most 64 addresses; 130 probes go as 64, 64 and 2.
    for (size_t start = 0; start < probes.size(); start += 64)
        lookup->FindMany(probes.data() + start, found.data() + start, std::min<size_t>(64, probes.size() - start));
    for (size_t i = 0; i < probes.size(); ++i) {
        const int at = index.Find(probes[i]);
        const TIPv4Block* expected = at >= 0 ? &loaded.GetBlock(at) : nullptr;
        const TIPv4Block* single = lookup->Find(probes[i]);
        // The batch answer and the single answer must both agree with the index. Once the null
        // check has passed, a non-null answer means that expected is non-null too.
        for (const TIPv4Block* got : {found[i], single}) {
            FUZZ_CHECK((got == nullptr) == (expected == nullptr), "%s: located %d in the records, %d loaded",
                       IPv4ToStr(probes[i]).c_str(), got != nullptr, expected != nullptr);
            if (got == nullptr)
                continue;
            // Compared by value, since the two pointers lead into different databases.
            FUZZ_CHECK(got->StartIP == expected->StartIP && got->Count == expected->Count && got->Date == expected->Date &&
                           got->Code == expected->Code && got->NIC == expected->NIC &&
                           got->Country->Code == expected->Country->Code && got->Center->Code == expected->Center->Code,
                       "%s: another block in the records", IPv4ToStr(probes[i]).c_str());
        }
    }
}

// Files without a whole section, or with either digest wrong, are left alone, because a change to
// them would prove nothing. Both digests are needed since plain binary bodies are judged by parts
// and others by the whole.
void CheckChangedBytes(const std::string& contents, size_t seed, int changes) {
    if (contents.size() < 16)
        return;
    const std::string_view stored = std::string_view(contents).substr(16);
    std::string body;
    if (contents[6] == '0') {
        body = std::string(stored);
    } else {
        TReferencePayload payload = ReferenceDecompress(contents[6], stored, ReferenceCap);
        if (payload.Capped || !payload.Whole)
            return;
        body = std::move(payload.Output);
    }
    const TReferenceIntegrity integrity = ReferenceIntegrity(contents.substr(0, 16) + body);
    if (!integrity.Whole || !integrity.WholeDigest || !integrity.PartDigests)
        return;
    for (int i = 0; i < changes; ++i) {
        // The step depends on nothing but the previous seed, so a finding can be repeated from the
        // same arguments.
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        // Starts from the original each time, so changes do not pile up.
        std::string changed = contents;
        // The place comes from the bits from 16 up and the mask from bits 8 to 15. A stepped seed
        // of 0x54000 picks byte 5 (in a file longer than that) and bits 0x40, which become mask
        // 0x41; the forced low bit keeps the mask from being zero and leaving the byte unchanged.
        const size_t at = (seed >> 16) % changed.size();
        const auto mask = static_cast<unsigned char>(((seed >> 8) & 0xFF) | 1u);
        changed[at] = static_cast<char>(changed[at] ^ mask);
        const TLoadOutcome outcome = LoadAndCheck(changed);
        // A compressed file may change where its stored bytes carry no data (padding bits, bzip2's
        // block size digit): it loads only if what it decompresses to is the body written.
        if (!outcome.Failure && changed[6] != '0' && at >= 16) {
            const TReferencePayload payload =
                ReferenceDecompress(changed[6], std::string_view(changed).substr(16), ReferenceCap);
            FUZZ_CHECK(payload.Whole && !payload.Capped && payload.Output == body,
                       "byte %zu changed by %02X, and the file loaded other bytes: %s", at, mask,
                       Describe(outcome).c_str());
            continue;
        }
        // A load that succeeded gets here only with a changed header byte or a plain file, and
        // neither may load.
        FUZZ_CHECK(outcome.Failure, "byte %zu changed by %02X, and the file loaded: %s", at, mask,
                   Describe(outcome).c_str());
        // Read as locate reads a plain file, everything at last: the change is found too.
        if (changed[6] != '0')
            continue;
        TMemoryFile file(changed);
        TIPv4Database database;
        bool failed = false;
        // Damage may surface in the load, in building the lookup or in the IPv6 part, so all three
        // share one try and any Exception counts as found.
        try {
            database.LoadFromFile(file.Path(), TLinkScope::Lookup, TIPv6Loading::Deferred, TIPv4Loading::Deferred);
            TIPv4Lookup lookup(database);
            database.LoadDeferredIPv6();
        } catch (const Exception&) {
            failed = true;
        }
        FUZZ_CHECK(failed, "byte %zu changed by %02X, and the file was read lazily", at, mask);
    }
}
