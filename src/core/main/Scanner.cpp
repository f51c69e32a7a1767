#include "main/Scanner.h"

#include <sane/sane.h>

QStringList ListScannerSources()
{
    QStringList names;
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
        return names;
    const SANE_Device **devices = nullptr;
    if (sane_get_devices(&devices, SANE_FALSE) == SANE_STATUS_GOOD && devices) {
        for (int i = 0; devices[i]; ++i)
            if (devices[i]->name && *devices[i]->name)
                names << QString::fromLocal8Bit(devices[i]->name);
    }
    sane_exit();
    return names;
}
