import { useMutation } from "@tanstack/react-query";
import { type FormEvent, useState } from "react";
import { messageOf } from "./client";
import { useInstaller } from "./context";

export function PairScreen() {
  const { api, tokens } = useInstaller();
  const [pin, setPin] = useState("");
  const pairing = useMutation({
    mutationFn: (typed: string) => api.pair(typed.replace(/\s/g, "")),
    onSuccess: (reply) => tokens.set(reply.token),
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    pairing.mutate(pin);
  };
  return (
    <form className="pair" onSubmit={submit}>
      <h1>Pair with this machine</h1>
      <p>
        Enter the PIN from the machine's console. It ties this browser to that machine, so nobody else on the
        network can drive the install.
      </p>
      <label className="field">
        <span>PIN</span>
        <input
          className="pin mono"
          name="pin"
          type="text"
          inputMode="numeric"
          autoComplete="one-time-code"
          maxLength={7}
          value={pin}
          onChange={(event) => setPin(event.target.value)}
        />
      </label>
      <div className="alert" role="alert">
        {pairing.isError ? messageOf(pairing.error) : ""}
      </div>
      <button type="submit" className="primary" disabled={pairing.isPending}>
        Pair
      </button>
    </form>
  );
}
