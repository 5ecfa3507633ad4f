// A host program reduced to the least: it checks that the installed headers
// compile (the Qt facade's too, whose Qt headers want -fPIC) and the
// installed library links and loads.
#include <numbertext.h>
#include <ovk_host.h>
#include <robot.h>

#include <cstdio>

int main()
{
    // No facade exists: the C interface answers with its guard values.
    const bool ok = ovk::valueToString(1.5) == "1.50" && !connection_status();
    std::printf("consumer: %s\n", ok ? "ok" : "unexpected result");
    return ok ? 0 : 1;
}
