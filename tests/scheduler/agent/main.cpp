#include "tests/support/ui/UiTestSupport.h"

#include <cstdlib>
#include <ctime>

int main(int argc, char **argv)
{
    // The agent and the service it talks to read wall-clock times in one zone.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return testsupport::RunUiTests(argc, argv);
}
