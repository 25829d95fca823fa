/* The same task as "ornavo-cli locate" for the comparison in bench/compare-maxminddb, done with
 * libmaxminddb: reads IPv4 addresses from standard input, one per line, and writes one line per
 * address, "address<TAB>country code", the code empty when the database has none.
 * Usage: mmdb_locate FILE.mmdb < addresses */
#include <maxminddb.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE.mmdb < addresses\n", argv[0]);
        return 2;
    }
    MMDB_s mmdb;
    int status = MMDB_open(argv[1], MMDB_MODE_MMAP, &mmdb);
    if (status != MMDB_SUCCESS) {
        fprintf(stderr, "%s: %s\n", argv[1], MMDB_strerror(status));
        return 2;
    }
    static char output[1 << 16];
    setvbuf(stdout, output, _IOFBF, sizeof output);
    char line[256];
    int missing = 0;
    while (fgets(line, sizeof line, stdin) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
        struct sockaddr_in address;
        memset(&address, 0, sizeof address);
        address.sin_family = AF_INET;
        const char *code = "";
        int codeLength = 0;
        if (inet_pton(AF_INET, line, &address.sin_addr) == 1) {
            int error = MMDB_SUCCESS;
            MMDB_lookup_result_s result = MMDB_lookup_sockaddr(&mmdb, (const struct sockaddr *)&address, &error);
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
