/* A plain C host reduced to the least: the installed C interface compiles
   as C89 and the installed library links and loads. */
#include <ovk_host.h>

#include <stdio.h>

static void onMessage(const char* text)
{
    (void)text;
}

int main(void)
{
    /* No facade exists: the C interface answers with its guard values. */
    int ok;
    setErrorHandle(&onMessage);
    ok = !connection_status() && get_jogging_speed() == 0;
    setErrorHandle(0);
    printf("c consumer: %s\n", ok ? "ok" : "unexpected result");
    return ok ? 0 : 1;
}
