// Rows of the separated formats whose texts are longer than the output buffer.

#include "rows/LocateRows.h"
#include "address/AddressText.h"
#include "model/IPv4Types.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string Written(const TRowWriter& writer, const TLocateRow& row) {
    std::ostringstream stream;
    TOutputBuffer out(stream, false);
    writer.Write(out, row);
    out.Flush();
    return stream.str();
}

} // namespace

TEST(LocateRows, NamesLongerThanTheBufferAreWrittenWhole) {
    // Files hold names of at most 255 bytes; a database made in the program may hold longer ones.
    TIPv4Country country;
    country.Code = PackCode('X', 'L');
    country.Name = std::string(40000, 'n') + "\xE9" + std::string(40000, 'm') + ",";
    TIPv4Center center;
    center.Code = 3;
    center.Name = std::string(30000, 'r');
    TIPv4Block block;
    block.StartIP = StrToIPv4("10.0.0.0");
    block.Count = 256;
    block.Country = &country;
    block.Center = &center;
    TLocateRow row;
    row.Input = "10.0.0.7";
    row.HasAddress = true;
    row.Address = StrToIPv4("10.0.0.7");
    row.AsWritten = true;
    row.Block = &block;
    const std::string utf8Name = std::string(40000, 'n') + "\xC3\xA9" + std::string(40000, 'm') + ",";
    const TRowFields fields = *ParseRowFields("country,registry,address,country");
    EXPECT_EQ(Written(*MakeRowWriter("tsv", fields), row),
              utf8Name + "\t" + center.Name + "\t10.0.0.7\t" + utf8Name + "\n");
    EXPECT_EQ(Written(*MakeRowWriter("csv", fields), row),
              "\"" + utf8Name + "\"," + center.Name + ",10.0.0.7,\"" + utf8Name + "\"\n");
}
