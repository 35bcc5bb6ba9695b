/*
 * Binds the libusb-0.1 entry points at run time with dlopen and dlsym. procSlots pairs each symbol
 * name with a setter for the matching member pointer, and BindProcs loads the library and fills
 * those pointers in list order. LoadLibUsb and DataModuleDestroy keep loaded_ and the library
 * handle in step, so the pointers are non-null only while the library is open.
 */
#include "device/VisaUnit.h"

#include <dlfcn.h>

namespace {

template <typename Function>
TDynLoadDLL::ProcSlot slot(Function *&entryPoint, const char *name)
{
    // The lambda writes through a reference to the module's own member pointer, so a slot is
    // usable only while that module lives; procSlots builds fresh slots for each binding and
    // release.
    return {name, [&entryPoint](void *address) { entryPoint = reinterpret_cast<Function *>(address); }};
}

} // namespace

TDynLoadDLL::TDynLoadDLL(QString libraryFileName)
    : libraryFileName_(std::move(libraryFileName))
{
}

TDynLoadDLL::~TDynLoadDLL()
{
    DataModuleDestroy();
}

std::vector<TDynLoadDLL::ProcSlot> TDynLoadDLL::procSlots()
{
    return {
        slot(usb_open, "usb_open"),
        slot(usb_close, "usb_close"),
        slot(usb_get_string, "usb_get_string"),
        slot(usb_get_string_simple, "usb_get_string_simple"),
        slot(usb_get_descriptor_by_endpoint, "usb_get_descriptor_by_endpoint"),
        slot(usb_get_descriptor, "usb_get_descriptor"),
        slot(usb_bulk_write, "usb_bulk_write"),
        slot(usb_bulk_read, "usb_bulk_read"),
        slot(usb_interrupt_write, "usb_interrupt_write"),
        slot(usb_interrupt_read, "usb_interrupt_read"),
        slot(usb_control_msg, "usb_control_msg"),
        slot(usb_set_configuration, "usb_set_configuration"),
        slot(usb_claim_interface, "usb_claim_interface"),
        slot(usb_release_interface, "usb_release_interface"),
        slot(usb_set_altinterface, "usb_set_altinterface"),
        slot(usb_resetep, "usb_resetep"),
        slot(usb_clear_halt, "usb_clear_halt"),
        slot(usb_reset, "usb_reset"),
        slot(usb_strerror, "usb_strerror"),
        slot(usb_init, "usb_init"),
        slot(usb_find_busses, "usb_find_busses"),
        slot(usb_find_devices, "usb_find_devices"),
        slot(usb_device, "usb_device"),
        slot(usb_get_busses, "usb_get_busses"),
    };
}

bool TDynLoadDLL::BindProcs(void *&libraryHandle, const QString &libraryFileName, const std::vector<ProcSlot> &procs)
{
    // RTLD_NOW resolves every symbol at load time, so a library with unresolved dependencies fails
    // here rather than at a later call.
    libraryHandle = ::dlopen(libraryFileName.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!libraryHandle)
        return false;
    for (const ProcSlot &proc : procs) {
        void *address = ::dlsym(libraryHandle, proc.name);
        if (!address) {
            // An incomplete library is not used at all: no entry point stays bound to it.
            for (const ProcSlot &bound : procs)
                bound.store(nullptr);
            ::dlclose(libraryHandle);
            libraryHandle = nullptr;
            return false;
        }
        proc.store(address);
    }
    return true;
}

bool TDynLoadDLL::LoadLibUsb()
{
    // Once bound, further calls keep the same library and pointers.
    if (loaded_)
        return true;
    loaded_ = BindProcs(library_, libraryFileName_, procSlots());
    return loaded_;
}

void TDynLoadDLL::DataModuleDestroy()
{
    if (library_) {
        // The pointers are cleared before dlclose so that none is left pointing into the unloaded
        // library.
        for (const ProcSlot &proc : procSlots())
            proc.store(nullptr);
        ::dlclose(library_);
        library_ = nullptr;
    }
    loaded_ = false;
}

TDynLoadDLL &DynLoadDLL()
{
    // Constructed on the first call with the default file name, and destroyed at the program's
    // end, when its destructor releases the library.
    static TDynLoadDLL module;
    return module;
}
