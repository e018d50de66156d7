-- The functions and tables the database tests call and look at.
CREATE FUNCTION add_one(n integer) RETURNS integer
    LANGUAGE sql AS 'SELECT n + 1';
CREATE FUNCTION answer() RETURNS integer
    LANGUAGE sql AS 'SELECT 42';
CREATE FUNCTION sum_two(a integer, b integer) RETURNS integer
    LANGUAGE sql AS 'SELECT a * 100 + b';
CREATE FUNCTION twice(a integer, OUT doubled integer)
    LANGUAGE sql AS 'SELECT a * 2';
CREATE FUNCTION greet(who varchar, OUT greeting varchar)
    LANGUAGE sql AS 'SELECT ''Hello, '' || who';
CREATE FUNCTION fail_always() RETURNS integer
    LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'always fails' USING ERRCODE = '22012'; END $$;
CREATE FUNCTION wait_for_lock(k integer) RETURNS integer
    LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_advisory_lock(k);
    PERFORM pg_advisory_unlock(k);
    RETURN k;
END $$;
CREATE TABLE journal (id serial PRIMARY KEY, tag varchar(40) NOT NULL, amount integer);
CREATE FUNCTION record_entry(t varchar, a integer) RETURNS integer
    LANGUAGE sql AS 'INSERT INTO journal (tag, amount) VALUES (t, a) RETURNING id';
-- Lengths of long inputs: they must reach the server whole.
CREATE FUNCTION text_length(t text) RETURNS integer
    LANGUAGE sql AS 'SELECT length(t)';
CREATE FUNCTION bytes_length(b bytea) RETURNS integer
    LANGUAGE sql AS 'SELECT length(b)';
