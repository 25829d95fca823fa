#include "LoadCheck.h"

#include "streams/Exception.h"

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
        std::string message = e.Message();
        const size_t at = message.find(file.Path());
        if (at != std::string::npos)
            message.replace(at, file.Path().size(), "<path>");
        outcome.Failure = message;
    }
    for (int i = 0; i < database.BlockCount(); ++i) {
        TIPv4Block block = database.GetBlock(i);
        block.Country = nullptr;
        block.Center = nullptr;
        outcome.Blocks.push_back(block);
    }
    outcome.Countries = database.CountryCount();
    outcome.Centers = database.CenterCount();
    return outcome;
}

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
