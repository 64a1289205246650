"""`make demo`: the real `corveladm` against a simulated data center."""
