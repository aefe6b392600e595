/* A tiny library of user-defined functions for the tests' MariaDB server:
 *   tw_udf_twice(x)  scalar, INTEGER: 2 * x
 *   tw_udf_total(x)  aggregate, REAL: the sum of x
 */
#include <mysql.h>

#include <stdlib.h>

typedef my_bool my_bool_t;

my_bool_t tw_udf_twice_init(UDF_INIT *initid, UDF_ARGS *args, char *message)
{
    (void)initid;
    /* A nonzero return makes the server refuse the statement and report the text in message. */
    if (args->arg_count != 1) {
        const char text[] = "tw_udf_twice takes one argument";
        /* sizeof text counts the terminating zero, so the copied message ends as a C string. */
        for (unsigned i = 0; i < sizeof text; ++i)
            message[i] = text[i];
        return 1;
    }
    /* Setting the type here makes the server convert the argument, so tw_udf_twice can read it as
       a long long. */
    args->arg_type[0] = INT_RESULT;
    return 0;
}

long long tw_udf_twice(UDF_INIT *initid, UDF_ARGS *args, char *is_null, char *error)
{
    (void)initid;
    (void)error;
    if (!args->args[0]) {
        *is_null = 1;
        return 0;
    }
    return 2 * *(long long *)args->args[0];
}

void tw_udf_twice_deinit(UDF_INIT *initid) { (void)initid; }

my_bool_t tw_udf_total_init(UDF_INIT *initid, UDF_ARGS *args, char *message)
{
    (void)message;
    if (args->arg_count != 1)
        return 1;
    args->arg_type[0] = REAL_RESULT;
    /* The sum lives from here until tw_udf_total_deinit; a failed allocation makes the next line
       return 1. */
    initid->ptr = calloc(1, sizeof(double));
    return initid->ptr == NULL;
}

void tw_udf_total_deinit(UDF_INIT *initid) { free(initid->ptr); }

void tw_udf_total_clear(UDF_INIT *initid, char *is_null, char *error)
{
    (void)is_null;
    (void)error;
    *(double *)initid->ptr = 0;
}

void tw_udf_total_add(UDF_INIT *initid, UDF_ARGS *args, char *is_null, char *error)
{
    (void)is_null;
    (void)error;
    /* A NULL arrives as a null pointer and adds nothing: 1, NULL, 2.5 total 3.5. */
    if (args->args[0])
        *(double *)initid->ptr += *(double *)args->args[0];
}

double tw_udf_total(UDF_INIT *initid, UDF_ARGS *args, char *is_null, char *error)
{
    (void)args;
    (void)is_null;
    (void)error;
    return *(double *)initid->ptr;
}
