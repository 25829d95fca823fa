#include "IanaRegistryTable.h"

#include "BuildTypes.h"

namespace {
// One letter per /8, 32 to a row: I IANA, N ARIN, R RIPE NCC, P APNIC, L LACNIC, F AFRINIC.
constexpr char Slash8Registries[] =
    "IPRNNRNNNNINNNPNNNNNNNNNNRNPNNNR" //   0 ..  31
    "NNNNPRNPNFPPNNRNNPNRNRNNNRPPPPRN" //  32 ..  63
    "NNNNNNNNNNNNNRRRRRRRRRRRRRRRRRRR" //  64 ..  95
    "NNNNNPFPNFPNNRPPPPPPPPPPPPPPPPPI" //  96 .. 127
    "NNNNNPNNNNNNNRNNNRNNNNPRNPFNNNNN" // 128 .. 159
    "NNNPNNNNNNNPNNNPRLRLPLPPNRLLRLLL" // 160 .. 191
    "NRRRFFNNLLPPNNNNNNPPRRNNNRPPPPPP" // 192 .. 223
    "IIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII";// 224 .. 255
static_assert(sizeof Slash8Registries == 257);

constexpr TNicCode CodeOfLetter(char letter) {
    switch (letter) {
    case 'N': return NicArin;
    case 'R': return NicRipe;
    case 'P': return NicApnic;
    case 'L': return NicLacnic;
    case 'F': return NicAfrinic;
    default: return NicIana;
    }
}
} // namespace

TNicCode IanaRegistryOfSlash8(uint8_t firstOctet) { return CodeOfLetter(Slash8Registries[firstOctet]); }
