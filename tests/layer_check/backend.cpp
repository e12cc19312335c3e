// Stands for a backend: a device of its own, over the platform.
int backend_device_open() { return 1; }
