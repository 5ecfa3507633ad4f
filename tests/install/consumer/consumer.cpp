// A host program reduced to the least: it checks that the installed headers
// compile together (the Qt facade's too, whose Qt headers want -fPIC) and the
// installed library links and loads.
#include <ovk_host.h>
#include <program.h>
#include <robot.h>

#include <cstdio>

int main()
{
    // connect_robot takes a constant text: a string literal is passed
    // without a cast and without a warning.
    bool (*const connect)(const char*) = &connect_robot;
    (void)connect;
    // No facade exists: the C interface answers with its guard values.
    const bool ok = !connection_status() && get_jogging_speed() == 0 && Robot::currentInstance() == nullptr;
    std::printf("consumer: %s\n", ok ? "ok" : "unexpected result");
    return ok ? 0 : 1;
}
