// The pieces the question screens are made of: choices, fields, tiles and sections.
import { type ReactNode, useId, useState } from "react";

export interface Option<T extends string> {
  value: T;
  title: string;
  text?: ReactNode;
  disabled?: boolean;
}

/**
 * A row of option buttons, the chosen one pressed. Each button is its title, so that it is known by
 * it; the text below is its description, and the whole card presses it.
 */
export function Choice<T extends string>(props: {
  label: string;
  value: T | undefined;
  options: Option<T>[];
  onChange: (value: T) => void;
}) {
  const id = useId();
  return (
    <div className="choice" role="group" aria-label={props.label}>
      {props.options.map((option, index) => {
        const pressed = props.value === option.value;
        return (
          <div key={option.value} className={`option${pressed ? " pressed" : ""}${option.disabled ? " off" : ""}`}>
            <button
              type="button"
              aria-pressed={pressed}
              aria-describedby={option.text ? `${id}-${index}` : undefined}
              disabled={option.disabled}
              onClick={() => props.onChange(option.value)}
            >
              {option.title}
            </button>
            {option.text && <span id={`${id}-${index}`}>{option.text}</span>}
          </div>
        );
      })}
    </div>
  );
}

interface FieldFrame {
  label: string;
  hint?: ReactNode;
  /** Shown in red in place of the hint, except while the field has the focus. */
  problem?: string;
  /** Shown under the field while it shows no problem. */
  status?: ReactNode;
}

function useFieldFrame(props: FieldFrame) {
  const id = useId();
  const [focused, setFocused] = useState(false);
  const showing = !focused && !!props.problem;
  const described = [showing && `${id}-problem`, props.hint !== undefined && !showing && `${id}-hint`].filter(Boolean).join(" ");
  const control = {
    id,
    "aria-invalid": showing || undefined,
    "aria-describedby": described || undefined,
    onFocus: () => setFocused(true),
    onBlur: () => setFocused(false),
  };
  const below = (
    <>
      {showing ? (
        <small id={`${id}-problem`} className="problem">
          {props.problem}
        </small>
      ) : (
        props.hint !== undefined && (
          <small id={`${id}-hint`} className="hint">
            {props.hint}
          </small>
        )
      )}
      {!showing && props.status}
    </>
  );
  return { control, below, id };
}

/** A text field with its label, hint and problem. */
export function TextField(
  props: FieldFrame & {
    value: string;
    onChange: (value: string) => void;
    onLeave?: () => void;
    placeholder?: string;
    type?: "text" | "password";
    autoComplete?: string;
    /** Keeps the browser's capitalisation and spell checking. */
    prose?: boolean;
  },
) {
  const { control, below } = useFieldFrame(props);
  return (
    <div className="field">
      <label htmlFor={control.id}>{props.label}</label>
      <input
        {...control}
        onBlur={() => {
          control.onBlur();
          props.onLeave?.();
        }}
        type={props.type ?? "text"}
        value={props.value}
        placeholder={props.placeholder}
        autoComplete={props.autoComplete ?? "off"}
        {...(props.prose ? {} : { autoCapitalize: "off", spellCheck: false })}
        onChange={(event) => props.onChange(event.target.value)}
      />
      {below}
    </div>
  );
}

export function SelectField<T extends string>(
  props: FieldFrame & { value: string; options: { value: T; label: string }[]; onChange: (value: T) => void },
) {
  const { control, below } = useFieldFrame(props);
  return (
    <div className="field">
      <label htmlFor={control.id}>{props.label}</label>
      <select {...control} value={props.value} onChange={(event) => props.onChange(event.target.value as T)}>
        {props.options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
      {below}
    </div>
  );
}

export function Tile({ value, label }: { value: string; label: string }) {
  return (
    <div className="tile">
      <div className="value mono">{value}</div>
      <small>{label}</small>
    </div>
  );
}

/** A titled part of a screen, with an optional note beside its title. */
export function Section(props: { title: string; note?: string; children: ReactNode }) {
  return (
    <section className="section">
      <h2>
        {props.title} {props.note && <small className="detail">{props.note}</small>}
      </h2>
      {props.children}
    </section>
  );
}

export const Mono = ({ children }: { children: ReactNode }) => <code className="mono">{children}</code>;
