"""Turns a folder of OpenAPI documents into a C++ client. api/README.md has the conventions."""
