// A host program reduced to the least: it only checks that the installed
// headers compile and the installed library links and loads.
#include <numbertext.h>

#include <cstdio>

int main()
{
    const bool ok = ovk::valueToString(1.5) == "1.50";
    std::printf("consumer: %s\n", ok ? "ok" : "wrong number text");
    return ok ? 0 : 1;
}
