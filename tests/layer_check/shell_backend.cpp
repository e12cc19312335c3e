// A shell that reaches a backend's device itself, declared by hand, instead of the contract.
int backend_device_open();
int shell_open() { return backend_device_open(); }
