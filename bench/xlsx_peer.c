/* The XLSX peer of the export benchmark: a table of an SQLite file into an XLSX workbook with
 * libxlsxwriter in constant-memory mode (rows flushed as they are finished, strings inline),
 * read through the sqlite3 C API. It writes what the console program writes for the same table:
 * a caption row, numbers as numbers, dates and date-times as spreadsheet serials with a date
 * format, the rest as text.
 *
 *   xlsx_peer <database> <select statement> <workbook.xlsx> [temporary folder]
 */
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

enum kind { K_AUTO, K_DATE, K_DATETIME };

static enum kind column_kind(const char *declared)
{
    if (!declared)
        return K_AUTO;
    if (strncasecmp(declared, "DATETIME", 8) == 0 || strncasecmp(declared, "TIMESTAMP", 9) == 0)
        return K_DATETIME;
    if (strncasecmp(declared, "DATE", 4) == 0)
        return K_DATE;
    return K_AUTO;
}

/* "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss"; 0 when the text is neither. */
static int parse_datetime(const unsigned char *s, int n, lxw_datetime *out)
{
    memset(out, 0, sizeof *out);
    if (n < 10 || s[4] != '-' || s[7] != '-')
        return 0;
    out->year = atoi((const char *)s);
    out->month = (s[5] - '0') * 10 + (s[6] - '0');
    out->day = (s[8] - '0') * 10 + (s[9] - '0');
    if (n >= 19 && s[13] == ':' && s[16] == ':') {
        out->hour = (s[11] - '0') * 10 + (s[12] - '0');
        out->min = (s[14] - '0') * 10 + (s[15] - '0');
        out->sec = (s[17] - '0') * 10 + (s[18] - '0');
    }
    return 1;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s <database> <select> <workbook.xlsx> [tmpdir]\n", argv[0]);
        return 2;
    }
    sqlite3 *db = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) {
        fprintf(stderr, "cannot open %s: %s\n", argv[1], sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_stmt *stmt = NULL;
    if (sqlite3_prepare_v2(db, argv[2], -1, &stmt, NULL) != SQLITE_OK) {
        fprintf(stderr, "cannot prepare: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    lxw_workbook_options options = {.constant_memory = LXW_TRUE,
                                    .tmpdir = argc > 4 ? argv[4] : NULL};
    lxw_workbook *book = workbook_new_opt(argv[3], &options);
    if (!book) {
        fprintf(stderr, "cannot create %s\n", argv[3]);
        return 1;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(book, NULL);
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *datetime = workbook_add_format(book);
    format_set_num_format(datetime, "yyyy-mm-dd hh:mm:ss");

    const int columns = sqlite3_column_count(stmt);
    enum kind *kinds = calloc((size_t)columns, sizeof *kinds);
    for (int c = 0; c < columns; ++c) {
        kinds[c] = column_kind(sqlite3_column_decltype(stmt, c));
        worksheet_write_string(sheet, 0, (lxw_col_t)c, sqlite3_column_name(stmt, c), NULL);
    }
    lxw_row_t row = 1;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            const lxw_col_t col = (lxw_col_t)c;
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                worksheet_write_number(sheet, row, col, sqlite3_column_double(stmt, c), NULL);
                break;
            default: {
                const unsigned char *text = sqlite3_column_text(stmt, c);
                const int n = sqlite3_column_bytes(stmt, c);
                lxw_datetime value;
                if (kinds[c] != K_AUTO && parse_datetime(text, n, &value))
                    worksheet_write_datetime(sheet, row, col, &value,
                                             kinds[c] == K_DATE ? date : datetime);
                else
                    worksheet_write_string(sheet, row, col, (const char *)text, NULL);
            }
            }
        }
        ++row;
    }
    if (rc != SQLITE_DONE) {
        fprintf(stderr, "cannot read: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    free(kinds);
    const lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR) {
        fprintf(stderr, "cannot write %s: %s\n", argv[3], lxw_strerror(error));
        return 1;
    }
    return 0;
}
