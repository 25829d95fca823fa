#pragma once
// Registry files published on a server on 127.0.0.1, each with its MD5 digest beside it, for the
// tests of whole updates.

#include "LocalHttpServer.h"
#include "streams/Md5.h"

#include <string>
#include <vector>

namespace updatefixture {

enum class TDigestLayout { Bsd, Md5sum, Bare };

inline std::string DigestFileText(const std::string& name, const std::string& body, TDigestLayout layout) {
    const std::string digest = Md5Hex(body);
    switch (layout) {
    case TDigestLayout::Bsd:
        return "MD5 (" + name + ") = " + digest + "\n";
    case TDigestLayout::Md5sum:
        return digest + "  " + name + "\n";
    case TDigestLayout::Bare:
        break;
    }
    return digest + "\n";
}

// Serves /NAME with a new ETag on each publication and /NAME.md5 with its digest.
class TRegistryServer {
public:
    std::string Publish(const std::string& name, const std::string& body, TDigestLayout layout = TDigestLayout::Bsd) {
        const std::string etag = "\"" + name + "-" + std::to_string(++FVersion) + "\"";
        Server.Serve("/" + name, testserver::File(body, etag, "Tue, 15 Dec 2026 00:12:0" + std::to_string(FVersion % 10) + " GMT"));
        Server.Serve("/" + name + ".md5", testserver::File(DigestFileText(name, body, layout)));
        return Server.Url("/" + name);
    }

    testserver::TLocalHttpServer Server;

private:
    int FVersion = 0;
};

// Three registries' small files.
inline const std::string ArinFile = "2|arin|20141215|2|19700101|20141215|-0500\n"
                                    "arin|*|ipv4|*|2|summary\n"
                                    "arin|US|ipv4|3.0.0.0|16777216|19880223|assigned|e1\n"
                                    "arin|CA|ipv4|24.48.0.0|65536|19990101|allocated|e2\n";
inline const std::string ApnicFile = "2|apnic|20141215|2|19850701|20141215|+1000\n"
                                     "apnic|JP|ipv4|1.0.16.0|4096|20110412|allocated|a1\n"
                                     "apnic|AU|ipv4|1.0.0.0|256|20110811|assigned|a2\n";
inline const std::string RipeFile = "2.3|ripencc|20141215|2|19830705|20141215|+0100\n"
                                    "ripencc|FR|ipv4|2.0.0.0|1048576|20100712|allocated|r1\n"
                                    "ripencc|NL|ipv4|193.0.0.0|2048|19930901|assigned|r2\n";

// A registry's file with one more record: appended, and counted in its version line and in the summary
// line of its type, as a registry writes a grown file.
inline std::string WithRecord(const std::string& file, const std::string& record) {
    const auto bump = [](std::string& line, size_t field) {
        size_t begin = 0;
        for (size_t i = 0; i < field; ++i)
            begin = line.find('|', begin) + 1;
        const size_t end = line.find('|', begin);
        line.replace(begin, end - begin, std::to_string(std::stoull(line.substr(begin, end - begin)) + 1));
    };
    const std::string type = record.substr(record.find('|', record.find('|') + 1) + 1, 4);
    std::string grown;
    size_t at = 0;
    for (size_t end; (end = file.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = file.substr(at, end - at);
        if (!line.empty() && line[0] >= '0' && line[0] <= '9')
            bump(line, 3);
        else if (line.ends_with("|summary") && line.find("|" + type + "|") != std::string::npos)
            bump(line, 4);
        grown += line + '\n';
    }
    return grown + record + '\n';
}

// Publishes the three registries' files, each digest in another layout, and gives their addresses: an
// update's sources, in that order.
inline std::vector<std::string> PublishThreeRegistries(TRegistryServer& registries) {
    return {registries.Publish("delegated-arin-extended-latest", ArinFile, TDigestLayout::Bsd),
            registries.Publish("delegated-apnic-extended-latest", ApnicFile, TDigestLayout::Md5sum),
            registries.Publish("delegated-ripencc-extended-latest", RipeFile, TDigestLayout::Bare)};
}

} // namespace updatefixture
