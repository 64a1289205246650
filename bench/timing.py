"""Timing whole processes, from their start to their exit."""

import random
import statistics
import subprocess
import time


class Job:
    """One command, or several joined by pipes, in the home and environment of `cli`."""

    def __init__(self, cli, *commands, env=None, code=0):
        self._commands = [[str(word) for word in command] for command in commands]
        self._code = code  # the exit status of the last command, which anything else fails
        merged = {**cli.env, **(env or {})}
        self._how = {"cwd": cli.home, "env": {name: str(value) for name, value in merged.items()}}
        self._samples = []

    def output(self):
        data = b""
        for command in self._commands:
            run = subprocess.run(command, input=data, capture_output=True, **self._how)
            self._check(run.returncode, command)
            data = run.stdout
        self.errors = run.stderr.decode()  # of the last command
        return data.decode()

    def _check(self, code, command):
        if code != (self._code if command is self._commands[-1] else 0):
            raise subprocess.CalledProcessError(code, command)

    def peak_mib(self):
        """Of the first command. A child of Python would be charged with Python's own memory."""
        command = ["/usr/bin/time", "--format=%M", *self._commands[0]]
        run = subprocess.run(command, capture_output=True, **self._how)
        self._check(run.returncode, self._commands[0])
        return int(run.stderr.splitlines()[-1]) / 1024

    def sample(self):
        started = time.perf_counter()
        processes = []
        source = subprocess.DEVNULL
        for command in self._commands:
            sink = subprocess.DEVNULL if command is self._commands[-1] else subprocess.PIPE
            quiet = subprocess.DEVNULL if self._code else None  # a refusal is expected, not shown
            processes.append(
                subprocess.Popen(command, stdin=source, stdout=sink, stderr=quiet, **self._how)
            )
            source = processes[-1].stdout

        for process, command in zip(processes, self._commands):
            self._check(process.wait(), command)
        self._samples.append(time.perf_counter() - started)

    @property
    def seconds(self):
        return statistics.median(self._samples)

    @property
    def spread(self):
        """The quickest and the slowest run."""
        return min(self._samples), max(self._samples)


class Lengthened:
    """A job, with a time that is known beforehand added to its own."""

    def __init__(self, job, seconds):
        self._job = job
        self._added = seconds

    def sample(self):
        self._job.sample()

    @property
    def seconds(self):
        return self._job.seconds + self._added

    @property
    def spread(self):
        return tuple(seconds + self._added for seconds in self._job.spread)


def interleave(runs_of_jobs):
    """Samples each job so many times, all in one random order, so that all meet the same noise."""
    turns = [job for job, runs in runs_of_jobs.items() for _ in range(runs)]
    random.shuffle(turns)
    for job in turns:
        job.sample()
