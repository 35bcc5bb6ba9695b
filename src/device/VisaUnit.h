#pragma once
// The run-time binding of libusb-0.1. The program never links the library: it is loaded by name
// when USB is first used, so the program starts and runs (without USB) where it is missing.
// The record layouts come from Debian's usb.h; its functions are only ever called through the
// pointers bound here.
#include <usb.h>

#include <QString>
#include <functional>
#include <vector>

class TDynLoadDLL
{
public:
    // One entry point to bind: its name and where its address goes.
    struct ProcSlot {
        const char *name;
        std::function<void(void *)> store;
    };

    explicit TDynLoadDLL(QString libraryFileName = QStringLiteral("libusb-0.1.so.4"));
    ~TDynLoadDLL();
    TDynLoadDLL(const TDynLoadDLL &) = delete;
    TDynLoadDLL &operator=(const TDynLoadDLL &) = delete;

    // Binds the library once; true when every entry point is bound. A failed binding releases
    // the library and leaves the module unbound, so the next call tries again.
    bool LoadLibUsb();
    bool loaded() const { return loaded_; }

    // Loads a library and looks its entry points up in order; the first name that is missing
    // ends the binding with false (the library is released again and the handle cleared).
    static bool BindProcs(void *&libraryHandle, const QString &libraryFileName, const std::vector<ProcSlot> &procs);

    // Releases the library (the program's end).
    void DataModuleDestroy();

    // The entry points, in the order they are bound.
    usb_dev_handle *(*usb_open)(struct usb_device *) = nullptr;
    int (*usb_close)(usb_dev_handle *) = nullptr;
    int (*usb_get_string)(usb_dev_handle *, int, int, char *, size_t) = nullptr;
    int (*usb_get_string_simple)(usb_dev_handle *, int, char *, size_t) = nullptr;
    int (*usb_get_descriptor_by_endpoint)(usb_dev_handle *, int, unsigned char, unsigned char, void *, int) = nullptr;
    int (*usb_get_descriptor)(usb_dev_handle *, unsigned char, unsigned char, void *, int) = nullptr;
    int (*usb_bulk_write)(usb_dev_handle *, int, const char *, int, int) = nullptr;
    int (*usb_bulk_read)(usb_dev_handle *, int, char *, int, int) = nullptr;
    int (*usb_interrupt_write)(usb_dev_handle *, int, const char *, int, int) = nullptr;
    int (*usb_interrupt_read)(usb_dev_handle *, int, char *, int, int) = nullptr;
    int (*usb_control_msg)(usb_dev_handle *, int, int, int, int, char *, int, int) = nullptr;
    int (*usb_set_configuration)(usb_dev_handle *, int) = nullptr;
    int (*usb_claim_interface)(usb_dev_handle *, int) = nullptr;
    int (*usb_release_interface)(usb_dev_handle *, int) = nullptr;
    int (*usb_set_altinterface)(usb_dev_handle *, int) = nullptr;
    int (*usb_resetep)(usb_dev_handle *, unsigned int) = nullptr;
    int (*usb_clear_halt)(usb_dev_handle *, unsigned int) = nullptr;
    int (*usb_reset)(usb_dev_handle *) = nullptr;
    char *(*usb_strerror)() = nullptr;
    void (*usb_init)() = nullptr;
    int (*usb_find_busses)() = nullptr;
    int (*usb_find_devices)() = nullptr;
    struct usb_device *(*usb_device)(usb_dev_handle *) = nullptr;
    struct usb_bus *(*usb_get_busses)() = nullptr;

    // The library handle, for looking further names up in the same library (tests).
    void *libraryHandle() const { return library_; }

private:
    std::vector<ProcSlot> procSlots();

    QString libraryFileName_;
    void *library_ = nullptr;
    bool loaded_ = false;
};

// The program's one binding, created on first use and released at the program's end.
TDynLoadDLL &DynLoadDLL();
