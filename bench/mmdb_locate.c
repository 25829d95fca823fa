/* The same task as "ornavo-cli locate" for the comparison in bench/compare-maxminddb, done with
 * libmaxminddb: reads addresses of one family from standard input, one per line, parses each with
 * inet_pton and looks it up with MMDB_lookup_sockaddr, and writes one line per address,
 * "address<TAB>country code", the code empty when the database has none.
 * Usage: mmdb_locate [-6] FILE.mmdb < addresses      (-6: IPv6 addresses; IPv4 without it) */
#include <maxminddb.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
    int ipv6 = argc == 3 && strcmp(argv[1], "-6") == 0;
    if (argc != 2 + ipv6) {
        fprintf(stderr, "usage: %s [-6] FILE.mmdb < addresses\n", argv[0]);
        return 2;
    }
    const char *file = argv[1 + ipv6];
    MMDB_s mmdb;
    int status = MMDB_open(file, MMDB_MODE_MMAP, &mmdb);
    if (status != MMDB_SUCCESS) {
        fprintf(stderr, "%s: %s\n", file, MMDB_strerror(status));
        return 2;
    }
    static char output[1 << 16];
    setvbuf(stdout, output, _IOFBF, sizeof output);
    char line[256];
    int missing = 0;
    while (fgets(line, sizeof line, stdin) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
        struct sockaddr_in address4;
        struct sockaddr_in6 address6;
        const struct sockaddr *address = NULL;
        if (ipv6) {
            memset(&address6, 0, sizeof address6);
            address6.sin6_family = AF_INET6;
            if (inet_pton(AF_INET6, line, &address6.sin6_addr) == 1)
                address = (const struct sockaddr *)&address6;
        } else {
            memset(&address4, 0, sizeof address4);
            address4.sin_family = AF_INET;
            if (inet_pton(AF_INET, line, &address4.sin_addr) == 1)
                address = (const struct sockaddr *)&address4;
        }
        const char *code = "";
        int codeLength = 0;
        if (address != NULL) {
            int error = MMDB_SUCCESS;
            MMDB_lookup_result_s result = MMDB_lookup_sockaddr(&mmdb, address, &error);
            MMDB_entry_data_s data;
            if (error == MMDB_SUCCESS && result.found_entry &&
                MMDB_get_value(&result.entry, &data, "country_code", NULL) == MMDB_SUCCESS && data.has_data &&
                data.type == MMDB_DATA_TYPE_UTF8_STRING) {
                code = data.utf8_string;
                codeLength = (int)data.data_size;
            }
        }
        if (codeLength == 0)
            ++missing;
        printf("%s\t%.*s\n", line, codeLength, code);
    }
    fflush(stdout);
    MMDB_close(&mmdb);
    return missing == 0 ? 0 : 1;
}
